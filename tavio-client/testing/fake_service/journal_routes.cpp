/*
 * Answers counts of recorded requests over HTTP, reading the journal afresh at each call; the
 * handler keeps only a reference, so the journal must outlive its use.
 */
#include "fake_service/answers.h"
#include "fake_service/journal.h"
#include "fake_service/router.h"

namespace tavio::testing::fake {

void add_journal_routes(Router& router, const Journal& journal) {
  router.add("GET", "/__journal/count", [&journal](const Call& call) {
    auto method = call.query_value("method");
    auto path = call.query_value("path");
    if (!method || !path) return bad_request("Expected method and path");
    json::Value data;
    data["count"] = journal.count(*method, *path);
    return bare(data);
  });
}

}  // namespace tavio::testing::fake

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "schema/project_structure.h"

// How one reconciliation of the project structure differs with who asks for
// it: the full sync's step, or an on-demand sync of the application, which
// passes its own way. The steps themselves are Syncer::reconcile_structure.
namespace tavio {

// Which copy a failed step could not read or write: the payload of the
// errors a way with failure texts gives, for callers that report the two
// apart.
enum class StructureSide { Index, Service };

struct StructureSyncWay {
  std::string_view log_target;

  // The first document, made and pushed when neither side has one. None:
  // nothing is made.
  struct FirstStructure {
    ProjectStructure (*make)();
    fmt::format_string<std::int64_t> created;
    fmt::format_string<const std::string&> push_failed;  // then kept locally, unsynced
  };
  std::optional<FirstStructure> first_structure;

  // Edits sent to a server that holds no document (version 0): against
  // version 0, without the conflict test. None: such edits go out as any
  // others, against the version last in step with.
  struct FirstPush {
    fmt::format_string<std::int64_t> pushed;
    fmt::format_string<const std::string&> failed;
  };
  std::optional<FirstPush> first_push;

  fmt::format_string<std::int64_t> pushed;
  fmt::format_string<const std::string&> conflict;  // before the server's copy is fetched again

  // A failed request, other than one that ended the session, only warned
  // of with these; the step then ends without error. None: it fails.
  struct RequestWarnings {
    fmt::format_string<const std::string&> fetch;
    fmt::format_string<const std::string&> push;
  };
  std::optional<RequestWarnings> request_warnings;

  // The message put around each failure, with its StructureSide; empty:
  // the error goes up as it is.
  struct FailureTexts {
    std::string_view read;            // the stored row
    std::string_view fetch;           // the server's copy
    std::string_view save;            // a pulled or a first document
    std::string_view mark;            // pushed edits, as synced
    std::string_view push;            // a push refused, not as a conflict
    std::string_view refetch;         // the server's copy after a conflict
    std::string_view save_refetched;  // that copy
  };
  FailureTexts failures;
};

}  // namespace tavio

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "desktop/desktop_shell.h"
#include "startup/app.h"

// tavio-desktop-probe: the desktop program (its shell, bridge, commands and
// tray) showing a probe page in place of the web interface. The page tries
// the bridge from inside the web view and reports what it finds through the
// extra command `probe_report`, which writes one line "PROBE what value" to
// standard error. For tests only.
namespace {

using namespace tavio::app;

const std::string& probe_page() {
  static const std::string page = [] {
    std::ifstream file(TAVIO_PROBE_PAGE);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.empty()) std::abort();
    return text;
  }();
  return page;
}

// "'sha256-...'" of every script element's text in the page: those it runs
// and those it puts into its frames, which the page's policy covers too.
std::vector<std::string> script_hashes(const std::string& page) {
  static const std::regex script(R"re(<script\b[^>]*>([\s\S]*?)</script>)re", std::regex::icase);
  std::vector<std::string> hashes;
  for (std::sregex_iterator it(page.begin(), page.end(), script), end; it != end; ++it) {
    std::string text = (*it)[1].str();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr)) std::abort();
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    hashes.push_back("'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size)) + "'");
  }
  return hashes;
}

const AssetTable& probe_assets() {
  static const std::vector<std::uint8_t> stored = [] {
    const std::string& page = probe_page();
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(page.size()));
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                               reinterpret_cast<const std::uint8_t*>(page.data()), &size, out.data())) {
      std::abort();
    }
    out.resize(size);
    return out;
  }();
  // One entry: one displacement pair sends every path to slot 0.
  static const Displacement pairs[] = {{0, 0}};
  static const AssetEntry entries[] = {{"/index.html", stored}};
  static const std::vector<std::string> hashes = script_hashes(probe_page());
  static const std::vector<std::string_view> hash_views(hashes.begin(), hashes.end());
  static const AssetTable table{.key = 1, .pairs = pairs, .entries = entries, .global_hashes = hash_views};
  return table;
}

}  // namespace

int main() {
  auto folders = desktop::user_desktop_folders();
  if (!folders) return 1;
  desktop::DesktopShell shell(std::move(*folders));
  auto* pool = new WorkerPool;  // never destroyed: tasks may run until the process ends
  CommandTable commands = command_table(shell);
  commands.push_back({"probe_report", [](const CommandCall& call) {
                        auto what = call.args().string("what");
                        auto value = call.args().string("value");
                        if (!what || !value) return Reply{false, "\"what and value are texts\""};
                        std::string line = "PROBE " + *what + " " + *value + "\n";
                        std::fwrite(line.data(), 1, line.size(), stderr);
                        return Reply{true, "null"};
                      }});
  AppParts parts{.commands = std::move(commands),
                 .build_context = [] { return build_app_context(application_config(), probe_assets()); }};
  end_process(run_app(shell, *pool, std::move(parts)));
}

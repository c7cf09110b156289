#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/app.h"
#include "desktop/desktop_shell.h"

// tavio-desktop-probe: the desktop program (its shell, bridge, commands and
// tray) showing a probe page in place of the web interface. The page tries
// the bridge from inside the web view and reports what it finds through the
// extra command `probe_report`, which writes one line "PROBE what value" to
// standard error. For tests only.
namespace {

using namespace tavio::app;

const AssetTable& probe_assets() {
  static const std::vector<std::uint8_t> stored = [] {
    std::ifstream file(TAVIO_PROBE_PAGE);
    std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (page.empty()) std::abort();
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
  static const AssetTable table{.key = 1, .pairs = pairs, .entries = entries};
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

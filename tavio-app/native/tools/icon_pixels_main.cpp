// tavio-icon-pixels ICON.png OUT.cpp
//
// Run by the build: decodes the application icon's PNG and writes OUT.cpp,
// which holds its pixels as constant data behind default_window_icon(), so
// that the window icon and the packaged icon are one picture.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "tavio-icon-pixels: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: tavio-icon-pixels ICON.png OUT.cpp");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) die(std::string(argv[1]) + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) die(std::string(argv[1]) + ": " + image.message);

  std::ostringstream out;
  out << "// Written by tavio-icon-pixels from " << fs::path(argv[1]).filename().string() << "; do not edit.\n"
      << "#include \"context/window_icon.h\"\n\n"
      << "namespace tavio::app {\nnamespace {\n\n"
      << "constexpr std::uint8_t kPixels[] = {";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(rgba[i]) << ',';
  }
  out << "\n};\n\n}  // namespace\n\n"
      << "RgbaImage default_window_icon() { return RgbaImage{kPixels, " << image.width << ", " << image.height
      << "}; }\n\n}  // namespace tavio::app\n";

  fs::path target = argv[2];
  fs::path temp = target;
  temp += ".tmp";
  {
    std::ofstream file(temp, std::ios::binary);
    file << out.str();
    if (!file.flush()) die("cannot write " + temp.string());
  }
  fs::rename(temp, target);
  return 0;
}

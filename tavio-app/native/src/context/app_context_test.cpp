/*
 * Checks the context that this build produces, then how it reacts to altered configurations. The
 * first tests call context() for a fresh build and compare its window, updater, icon and access
 * settings with literal expectations, some of them against PNG files on disk. The feed tests are
 * table-driven: a case names an endpoint and the exact refusal, and one helper builds the context
 * and compares. The last tests cover malformed values, title bar names and URL parsing directly.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "context/semver.h"
#include "context/url.h"

namespace tavio::app {
namespace {

namespace fs = std::filesystem;

// Decodes padded Base64, giving an empty string on malformed input. The text must have at least
// two characters, since the last two are inspected for padding.
std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                             reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (size < 0) return {};
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "TQ==" yields
  // 3, less two '=' signs, leaving 1 byte.
  out.resize(static_cast<std::size_t>(size) - std::count(text.end() - 2, text.end(), '='));
  return out;
}

struct Png {
  std::uint32_t width = 0, height = 0;
  // Four bytes per pixel in the order red, green, blue, alpha, rows from the top without gaps.
  std::vector<std::uint8_t> rgba;
};

// Reads a PNG through libpng's simplified interface, converting whatever pixel format the file has
// to 8-bit RGBA; nullopt if it cannot be opened or decoded.
std::optional<Png> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Must be set between the two read calls: the first fills in the file's own format, and
  // PNG_IMAGE_SIZE below computes the buffer from this field.
  image.format = PNG_FORMAT_RGBA;
  Png png{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) return std::nullopt;
  return png;
}

AppContext context() {
  auto built = build_app_context();
  // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
  // void. The error is read only when the check fails.
  EXPECT_TRUE(built) << built.error().chain();
  return std::move(built.value());
}

TEST(AppContext, NamesTheApplicationAndItsVersion) {
  AppContext c = context();
  EXPECT_EQ(c.config.product_name, "Tavio");
  EXPECT_EQ(c.config.version, "0.1.7");
  EXPECT_EQ(c.config.identifier, "site.tavio.app");
  EXPECT_EQ(c.package.name, "Tavio");
  // The parsed form of "0.1.7": three numbers, with both text parts empty.
  EXPECT_EQ(c.package.version, (SemVer{0, 1, 7, "", ""}));
  EXPECT_EQ(c.package.description, "Native desktop application for Tavio CMS");
  EXPECT_EQ(c.package.package_name, "tavio-app");
  // The authors come from the build, so the test can only require that there are some.
  EXPECT_FALSE(c.package.authors.empty());
}

TEST(AppContext, HasOneWindowMainAsTheApplicationWantsIt) {
  AppContext c = context();
  // Fatal, because the next line indexes the first window.
  ASSERT_EQ(c.config.windows.size(), 1u);
  const WindowSettings& main = c.config.windows[0];
  EXPECT_EQ(main.label, "main");
  // This flag, the url and the resizable group further down are left at the WindowSettings
  // defaults, so changing a default there can fail this test too.
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tavio");
  EXPECT_EQ(main.width, 1024);
  EXPECT_EQ(main.height, 768);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 600);
  // These are optionals, so a limit or position of 0 would count as set; the check proves that
  // none was given.
  EXPECT_FALSE(main.max_width || main.max_height || main.x || main.y);
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_TRUE(main.hidden_title);
  EXPECT_EQ(main.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable && main.decorations);
  EXPECT_FALSE(main.fullscreen || main.transparent || main.always_on_top || main.skip_taskbar);
  EXPECT_FALSE(main.theme);
}

TEST(AppContext, BuildAndSecuritySettings) {
  AppContext c = context();
  EXPECT_EQ(c.config.build.dev_url, "http://localhost:5173/");
  EXPECT_EQ(c.config.build.frontend_dist, "../dist");
  EXPECT_EQ(c.config.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(c.config.csp);
  EXPECT_FALSE(c.config.dev_csp);
}

TEST(AppContext, UpdaterReadsOneHttpsFeedSignedByAMinisignKey) {
  AppContext c = context();
  ASSERT_EQ(c.config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(c.config.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.config.updater.endpoints[0].ends_with("/releases/latest/update.json"));
  EXPECT_EQ(c.config.updater.windows_install_mode, "passive");

  // Base64 of "untrusted comment: ... key id\n" + Base64 of (algorithm, key id, Ed25519 key) + "\n".
  const std::string& pubkey = c.config.updater.pubkey;
  // Base64 turns 4 characters into 3 bytes: 152 / 4 * 3 = 114, which leaves no room for padding.
  EXPECT_EQ(pubkey.size(), 152u);
  std::string text = base64_decode(pubkey);
  ASSERT_EQ(text.size(), 114u);
  // The matches hold iterators into text, so text has to stay a named string for as long as parts
  // is read.
  std::smatch parts;
  std::regex form("untrusted comment: [^\n]*([0-9A-F]{16})\n([A-Za-z0-9+/=]{56})\n");
  // regex_match must consume the whole text, so extra lines or a missing final newline fail. The
  // second group is the key record, 56 characters.
  ASSERT_TRUE(std::regex_match(text, parts, form))
      << text;
  std::string record = base64_decode(parts[2].str());
  // 56 / 4 * 3 = 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key.
  ASSERT_EQ(record.size(), 42u);
  EXPECT_EQ(record.substr(0, 2), "Ed");
}

TEST(AppContext, DefaultWindowIconIsTheOpaque16PixelApplicationIcon) {
  AppContext c = context();
  EXPECT_EQ(c.default_window_icon.width, 16u);
  EXPECT_EQ(c.default_window_icon.height, 16u);
  // 16 * 16 pixels of 4 bytes make 1024; fatal, as the loop below indexes up to that size.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 1024u);
  // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < 1024; i += 4) EXPECT_EQ(c.default_window_icon.rgba[i], 255) << i;
  auto png = read_png(fs::path(TAVIO_ICONS_DIR) / "16x16.png");
  ASSERT_TRUE(png);
  // The form of std::equal with both ends also fails on a length mismatch instead of reading past
  // the shorter buffer.
  EXPECT_TRUE(std::equal(png->rgba.begin(), png->rgba.end(), c.default_window_icon.rgba.begin(),
                         c.default_window_icon.rgba.end()));
}

TEST(AppContext, IconsOfThePackagingListLieBesideTheProgram) {
  fs::path program_dir = fs::path(TAVIO_PROGRAM).parent_path();
  // The @2x icon is drawn for double scale, so its 128 in the name means 256 pixels.
  for (auto [name, size] : {std::pair{"32x32.png", 32u}, {"128x128.png", 128u}, {"128x128@2x.png", 256u}}) {
    auto png = read_png(program_dir / "icons" / name);
    ASSERT_TRUE(png) << name;
    EXPECT_EQ(png->width, size) << name;
    EXPECT_EQ(png->height, size) << name;
    // Fatal, so that a transparent icon reports its first bad byte rather than thousands.
    for (std::size_t i = 3; i < png->rgba.size(); i += 4) ASSERT_EQ(png->rgba[i], 255) << name << " byte " << i;
  }
}

TEST(AppContext, CarriesTheAccessListAndTheEmbeddedPage) {
  AppContext c = context();
  // Fatal, because the pointer is dereferenced next.
  ASSERT_NE(c.access, nullptr);
  EXPECT_EQ(c.access->manifests().size(), 14u);
  EXPECT_TRUE(c.access->admits("plugin:dialog|open", "main", PageOrigin::local()));
  EXPECT_TRUE(c.assets.get("/index.html"));
}

// A refusal is compared with the whole error chain, so its text must include any context added on
// the way.
struct EndpointCase {
  const char* endpoint;
  const char* refusal;  // none: accepted
};

class FeedEndpoint : public ::testing::TestWithParam<EndpointCase> {};

constexpr const char* kInsecure = "The configured updater endpoint must use a secure protocol like `https`.";

// The context of `config`, whose feed is the case's endpoint, is built or refused as the case says.
void expect_feed_taken_or_refused(ApplicationConfig config, const EndpointCase& feed) {
  auto built = build_app_context(std::move(config), embedded_asset_table());
  if (feed.refusal == nullptr) {
    ASSERT_TRUE(built) << built.error().chain();
    EXPECT_EQ(built->config.updater.endpoints, std::vector<std::string>{feed.endpoint});
  } else {
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().chain(), feed.refusal);
  }
}

TEST_P(FeedEndpoint, OnlyHttpsIsAccepted) {
  ApplicationConfig config = application_config();
  // Only the list is replaced, so insecure_transport keeps its default of false and plain http is
  // refused.
  config.updater.endpoints = {GetParam().endpoint};
  expect_feed_taken_or_refused(std::move(config), GetParam());
}

// The ftp address parses and fails at the scheme check, so it gets the bare message. The file and
// scheme-less addresses already fail in parse_url and therefore carry the endpoint prefix.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, FeedEndpoint,
    ::testing::Values(EndpointCase{"https://releases.example/releases/latest/update.json", nullptr},
                      EndpointCase{"HTTPS://releases.example/update.json", nullptr},
                      EndpointCase{"http://releases.example/releases/latest/update.json", kInsecure},
                      EndpointCase{"ftp://releases.example/update.json", kInsecure},
                      EndpointCase{"file:///tmp/update.json",
                                   "Invalid updater endpoint file:///tmp/update.json: Invalid host in URL: "
                                   "file:///tmp/update.json"},
                      EndpointCase{"releases.example/update.json",
                                   "Invalid updater endpoint releases.example/update.json: Not an absolute URL: "
                                   "releases.example/update.json"}));

// Another feed, as `make run` names its local service's: plain http only
// on the loopback host.
class OtherFeed : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(OtherFeed, TakesPlainHttpOnTheLoopbackHostAlone) {
  expect_feed_taken_or_refused(with_update_feed(application_config(), GetParam().endpoint), GetParam());
}

// The host must match as a whole: 127.0.0.1.example is refused despite its beginning, and so is
// 127.0.0.2. Being on the loopback host does not help ftp, while https needs no exemption.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, OtherFeed,
    ::testing::Values(EndpointCase{"http://127.0.0.1:8787/releases/latest/update.json", nullptr},
                      EndpointCase{"http://localhost:8787/releases/latest/update.json", nullptr},
                      EndpointCase{"http://[::1]:8787/releases/latest/update.json", nullptr},
                      EndpointCase{"http://127.0.0.2:8787/releases/latest/update.json", kInsecure},
                      EndpointCase{"https://releases.example/releases/latest/update.json", nullptr},
                      EndpointCase{"http://releases.example/releases/latest/update.json", kInsecure},
                      EndpointCase{"http://127.0.0.1.example/update.json", kInsecure},
                      EndpointCase{"ftp://127.0.0.1/update.json", kInsecure}));

TEST(AppContext, MalformedFixedValuesFailTheBuild) {
  ApplicationConfig bad_version = application_config();
  bad_version.version = "0.1";
  auto built = build_app_context(bad_version, embedded_asset_table());
  ASSERT_FALSE(built);
  // The version error is passed on without added context, unlike the development address below.
  EXPECT_EQ(built.error().chain(), "Invalid version 0.1");

  ApplicationConfig bad_dev = application_config();
  // The address is checked before the version and the updater settings, so its error is the one
  // reported.
  bad_dev.build.dev_url = "localhost:5173";
  built = build_app_context(bad_dev, embedded_asset_table());
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().chain(), "Invalid development server address: Not an absolute URL: localhost:5173");
}

TEST(TitleBarStyle, MatchesWithoutRegardToCase) {
  EXPECT_EQ(title_bar_style_from("overlay"), TitleBarStyle::Overlay);
  EXPECT_EQ(title_bar_style_from("Overlay"), TitleBarStyle::Overlay);
  EXPECT_EQ(title_bar_style_from("TRANSPARENT"), TitleBarStyle::Transparent);
  EXPECT_EQ(title_bar_style_from("visible"), TitleBarStyle::Visible);
  // An unknown name falls back to the visible style instead of failing.
  EXPECT_EQ(title_bar_style_from("glass"), TitleBarStyle::Visible);
}

TEST(ParseUrl, ReadsTheDevelopmentServer) {
  auto url = parse_url("http://localhost:5173/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 5173);
  EXPECT_EQ(url->path, "/");
  // Refused because a port ends at 65535; the next two fail on user information and on a scheme
  // that starts with a digit.
  EXPECT_FALSE(parse_url("http://localhost:99999/"));
  EXPECT_FALSE(parse_url("http://user@host/"));
  EXPECT_FALSE(parse_url("1http://host/"));

  auto ipv6 = parse_url("http://[::1]:8787/feed");
  ASSERT_TRUE(ipv6);
  // The brackets stay part of the host, so code comparing hosts must look for "[::1]", not "::1".
  EXPECT_EQ(ipv6->host, "[::1]");
  EXPECT_EQ(ipv6->port, 8787);
  EXPECT_EQ(parse_url("http://[::1]/")->host, "[::1]");
}

}  // namespace
}  // namespace tavio::app

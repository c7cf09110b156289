#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "eventually.h"

namespace tavio::testing {

struct WindowInfo {
  Window id = 0;
  int width = 0, height = 0;
  int x = 0, y = 0;
  bool mapped = false;
};

// A private X server (Xvfb) on a display number of its own, and a client
// connection to it for looking at the windows that programs open there.
class XDisplay {
 public:
  XDisplay() : server_("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}) {
    std::optional<std::string> number = server_.next_stdout_line();
    if (!number) return;
    name_ = ":" + *number;
    display_ = XOpenDisplay(name_.c_str());
    // The program makes and drops windows while the tree is walked; Xlib's
    // default handler would end the test on the first vanished window.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }
  int screen_width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
  int screen_height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

  // The top-level windows whose title is `title`.
  std::vector<WindowInfo> windows_titled(const std::string& title) {
    std::vector<WindowInfo> found;
    XSync(display_, False);
    collect(DefaultRootWindow(display_), title, found);
    return found;
  }

  // The smallest size the window asks a window manager to allow.
  std::optional<std::pair<int, int>> minimum_size(Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
    return std::pair<int, int>{hints.min_width, hints.min_height};
  }

  // What a window manager sends for the window's close button.
  void request_close(Window window) {
    Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  // The window's pixels as 8-bit RGB rows; empty when it cannot be read.
  std::vector<unsigned char> capture(const WindowInfo& window) {
    std::vector<unsigned char> rgb;
    XImage* image = XGetImage(display_, window.id, 0, 0, static_cast<unsigned>(window.width),
                              static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
    if (image == nullptr) return rgb;
    for (int y = 0; y < window.height; ++y) {
      for (int x = 0; x < window.width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        rgb.push_back(static_cast<unsigned char>((pixel >> 16) & 0xff));
        rgb.push_back(static_cast<unsigned char>((pixel >> 8) & 0xff));
        rgb.push_back(static_cast<unsigned char>(pixel & 0xff));
      }
    }
    XDestroyImage(image);
    return rgb;
  }

 private:
  void collect(Window parent, const std::string& title, std::vector<WindowInfo>& found) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name != nullptr) {
        if (title == name) found.push_back(describe(children[i]));
        XFree(name);
      }
      collect(children[i], title, found);
    }
    if (children != nullptr) XFree(children);
  }

  WindowInfo describe(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return WindowInfo{window};
    WindowInfo info{window,       attributes.width, attributes.height,
                    attributes.x, attributes.y,     attributes.map_state == IsViewable};
    return info;
  }

  ChildProcess server_;
  std::string name_;
  Display* display_ = nullptr;
};

// Writes 8-bit RGB rows as a PNG file, for a person to look at.
inline bool write_png(const std::filesystem::path& file, const std::vector<unsigned char>& rgb, int width, int height) {
  // A capture of a window that went away is empty.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  return true;
}

}  // namespace tavio::testing

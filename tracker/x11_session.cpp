#include "tracker/x11_session.h"

#include "tracker/address.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

namespace pm::tracker {

struct X11Session::Impl {
  Display* display = nullptr;
  Window root = 0;
  Atom activeWindowAtom = 0;
  bool hasSaver = false;
  int saverEventBase = 0;
  XScreenSaverInfo* saverInfo = nullptr;
  bool* lostFlag = nullptr;
};

namespace {

// A window can vanish between reading _NET_ACTIVE_WINDOW and asking for its class: ignore such errors
// instead of letting Xlib end the process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
int quietIOError(Display*) { return 0; }
void markLost(Display*, void* data) { *static_cast<bool*>(data) = true; }

}  // namespace

std::unique_ptr<X11Session> X11Session::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(quietIOError);
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  impl->root = DefaultRootWindow(display);
  impl->activeWindowAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  int errorBase = 0;
  if (XScreenSaverQueryExtension(display, &impl->saverEventBase, &errorBase)) {
    impl->hasSaver = true;
    impl->saverInfo = XScreenSaverAllocInfo();
    XScreenSaverSelectInput(display, impl->root, ScreenSaverNotifyMask);
  }
  XSelectInput(display, impl->root, PropertyChangeMask);
  XFlush(display);
  auto session = std::unique_ptr<X11Session>(new X11Session(std::move(impl)));
  session->_impl->lostFlag = &session->_lost;
  // When the server goes away, Xlib calls this instead of exiting: the run loop then writes the files and ends.
  XSetIOErrorExitHandler(display, markLost, &session->_lost);
  return session;
}

X11Session::X11Session(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

X11Session::~X11Session() {
  if (_impl->saverInfo) XFree(_impl->saverInfo);
  if (!_lost) XCloseDisplay(_impl->display);
}

int X11Session::connectionFd() const { return ConnectionNumber(_impl->display); }

void X11Session::flush() {
  if (!_lost) XFlush(_impl->display);
}

bool X11Session::processEvents() {
  bool changed = false;
  while (!_lost && XPending(_impl->display) > 0) {
    XEvent event;
    XNextEvent(_impl->display, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == _impl->activeWindowAtom) {
      changed = true;
    } else if (_impl->hasSaver && event.type == _impl->saverEventBase + ScreenSaverNotify) {
      changed = true;
    }
  }
  return changed;
}

std::optional<std::string> X11Session::frontmostAppId() {
  if (_lost) return std::nullopt;
  Display* d = _impl->display;
  // A locked screen or a running screen saver stands in for the login window.
  if (_impl->hasSaver && XScreenSaverQueryInfo(d, _impl->root, _impl->saverInfo) &&
      _impl->saverInfo->state == ScreenSaverOn) {
    return std::string(kLoginWindowId);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(d, _impl->root, _impl->activeWindowAtom, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) active = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  if (active == 0 || _lost) return std::nullopt;
  XClassHint hint{nullptr, nullptr};
  if (!XGetClassHint(d, active, &hint)) return std::nullopt;
  std::optional<std::string> appId;
  if (hint.res_class && hint.res_class[0] != '\0') appId = toUtf8(hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return appId;
}

double X11Session::secondsSinceLastInput() {
  // Without the extension nothing tells idleness apart: count the user as present.
  if (_lost || !_impl->hasSaver) return 0;
  if (!XScreenSaverQueryInfo(_impl->display, _impl->root, _impl->saverInfo)) return 0;
  return static_cast<double>(_impl->saverInfo->idle) / 1000.0;
}

}  // namespace pm::tracker

// The desktop's trash and file manager, through GIO: the freedesktop trash (the home
// trash, or a volume's .Trash-UID) and the FileManager1 interface on the session bus.
#include <gio/gio.h>

#include <thread>

#include "platform/host.hpp"
#include "platform/paths.hpp"

namespace kelvaro {

Result<> HostPlatform::recycle(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (p.find('\0') != std::string::npos) return fail("invalid path");
    GFile* f = g_file_new_for_path(p.c_str());
    GError* err = nullptr;
    // Where a file can't go to the trash (no trash on its volume), GIO fails rather
    // than deleting it, and so do we.
    gboolean ok = g_file_trash(f, nullptr, &err);
    g_object_unref(f);
    if (!ok) {
      if (err) g_error_free(err);
      return fail("delete failed");
    }
  }
  return {};
}

void HostPlatform::reveal(const std::string& target) {
  std::string folder = path::parent(target);
  std::thread([this, target, folder] {
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    bool shown = false;
    if (uri) {
      if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        const gchar* uris[] = {uri, nullptr};
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems",
                                                  g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  3000, nullptr, nullptr);
        if (r) {
          shown = true;
          g_variant_unref(r);
        }
        g_object_unref(bus);
      }
      g_free(uri);
    }
    if (!shown) openPath(folder);
  }).detach();
}

}  // namespace kelvaro

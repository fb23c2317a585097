/*
 * Finds GIO's default application for a content type, launches it on one file and turns the
 * outcome into a result code.
 */
#include "support/platform/desktop_application.h"

#include <gio/gio.h>

vqDesktopOpen OpenWithDesktopApplication(const char* path, const char* contentType,
                                         std::string* application, std::string* reason) {
  if (application != nullptr) application->clear();
  if (reason != nullptr) reason->clear();
  // FALSE also admits applications that cannot take URIs.
  GAppInfo* info = g_app_info_get_default_for_type(contentType, FALSE);
  if (info == nullptr) return kDesktopNoApplication;
  if (application != nullptr) {
    const char* name = g_app_info_get_name(info);
    *application = name != nullptr ? name : "";
  }
  GFile* file = g_file_new_for_path(path);
  // A single node on the stack, with no neighbours, so there is no list to free afterwards.
  GList files = {file, nullptr, nullptr};
  GError* error = nullptr;
  const gboolean started = g_app_info_launch(info, &files, nullptr, &error);
  if (error != nullptr) {
    // Copied before g_error_free, which frees the message too.
    if (!started && reason != nullptr && error->message != nullptr) *reason = error->message;
    g_error_free(error);
  }
  g_object_unref(file);
  g_object_unref(info);
  return started ? kDesktopOpened : kDesktopStartFailed;
}

// GIO comes before Qt: one of its headers has a member named "signals",
// which Qt defines as a keyword.
#include <gio/gio.h>

#include "ui/shell_verbs.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/settings.h"
#include "content/content_type.h"
#include "platform/file_system.h"

namespace {

ShellLauncher g_launcher;

// The edit command of the file's class in the registry store
// (HKEY_CLASSES_ROOT\.ext names the class, whose shell\edit\command is the
// command), with "%1" for the file; "" when there is none.
std::string RegisteredEditCommand(const std::string& name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return "";
    std::string fileClass = RegistryValueToText(ReadRegistryValue("HKEY_CLASSES_ROOT\\" + name.substr(dot), ""));
    if (fileClass.empty())
        return "";
    return RegistryValueToText(ReadRegistryValue("HKEY_CLASSES_ROOT\\" + fileClass + "\\shell\\edit\\command", ""));
}

// The registered command as the desktop writes one: "%f" for the file,
// unquoted (a field code inside quotes means nothing to it).
std::string DesktopCommand(std::string command)
{
    for (const char* form : { "\"%1\"", "%1" }) {
        size_t pos;
        while ((pos = command.find(form)) != std::string::npos)
            command.replace(pos, std::string_view(form).size(), "%f");
    }
    return command;
}

void EditWithEditor(const std::string& path)
{
    uint32_t attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    GAppInfo* editor = nullptr;
    if (std::string command = RegisteredEditCommand(path); !command.empty())
        editor = g_app_info_create_from_commandline(DesktopCommand(command).c_str(), nullptr, G_APP_INFO_CREATE_NONE, nullptr);
    else
        editor = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!editor)
        return;
    GFile* file = g_file_new_for_path(path.c_str());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    g_app_info_launch(editor, files, nullptr, &error);
    if (error)
        g_error_free(error);
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(editor);
}

void DesktopLaunch(ShellVerb verb, const std::string& path)
{
    if (verb == ShellVerb::Open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    else
        EditWithEditor(path);
}

} // namespace

bool CanEdit(const std::string& name)
{
    if (!RegisteredEditCommand(name).empty())
        return true;
    std::string type = LookupContentType(name);
    if (type.starts_with("text/") || type.ends_with("+xml") || type.ends_with("+json"))
        return true;
    static const char* const kTextApplications[] = {
        "application/xml",
        "application/json",
        "application/javascript",
        "application/ecmascript",
        "application/x-sh",
        "application/x-csh",
        "application/x-perl",
        "application/x-python",
        "application/x-tcl",
        "application/x-httpd-php",
        "application/x-ruby",
    };
    for (const char* text : kTextApplications)
        if (type == text)
            return true;
    return false;
}

void ShellExecute(ShellVerb verb, const std::string& name, const std::string& folder)
{
    // The folder of a record ends in "/"; a record without one (a path with
    // no folder) leaves the name as it is.
    std::string path = folder + name;
    if (path.empty())
        return;
    if (g_launcher)
        g_launcher(verb, path);
    else
        DesktopLaunch(verb, path);
}

ShellLauncher SetShellLauncher(ShellLauncher launcher)
{
    ShellLauncher previous = std::move(g_launcher);
    g_launcher = std::move(launcher);
    return previous;
}

#include "ui/root_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "document/ostrelin_doc.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "ui/root_dialogs.h"

namespace {

// The absolute form without a trailing "/" (except for "/" itself), or the
// path as it is when it is too long to resolve.
std::string Absolute(const std::string& path)
{
    std::string full;
    if (!GetFullPathName(path, full))
        return path;
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}

// An unchanged root does not mark the document modified. Otherwise both forms are kept: the path
// as entered and its absolute form.
void AdoptRoot(COstrelinDoc& doc, const std::string& entered)
{
    std::string absolute = Absolute(entered);
    // Folder names differ by case on this system: another spelling is
    // another folder.
    if (absolute == doc.m_strRootDir)
        return;
    doc.m_strRootEntered = entered;
    doc.m_strRootDir = absolute;
    doc.SetModifiedFlag();
}

} // namespace

void CheckRootDir(COstrelinDoc& doc, const RootFolderPrompt& prompt)
{
    std::string path = doc.m_strRootDir;
    for (;;) {
        // A folder whose full path cannot be made is missing too: the
        // working folder deleted behind the program still answers to ".",
        // but nothing in it can be served.
        std::string full;
        uint32_t attributes = GetFullPathName(path, full) ? GetFileAttributes(path) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            std::string folder = path;
            if (!prompt(RootProblem::Missing, folder))
                return;
            path = folder;
            if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES && mkdir(path.c_str(), 0777) != 0)
                ShowMessageBox(path, std::string("Create Directory failed: ") + std::strerror(errno), MB_OK | MB_ICONWARNING);
            continue;
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            std::string folder = path;
            if (!prompt(RootProblem::NotAFolder, folder))
                return;
            path = folder;
            continue;
        }
        AdoptRoot(doc, path);
        return;
    }
}

// Shows the dialog for the given problem, starting from folder, which is overwritten only when the
// dialog is accepted.
bool AskRootFolder(RootProblem problem, std::string& folder, QWidget* parent)
{
    if (problem == RootProblem::Missing) {
        CMissingRootDlg dialog(parent);
        dialog.m_strFolder = folder;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        folder = dialog.m_strFolder;
        return true;
    }
    CBadRootDlg dialog(parent);
    dialog.m_strFolder = folder;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    folder = dialog.m_strFolder;
    return true;
}

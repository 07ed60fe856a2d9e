#include "platform/folder_names.h"

CFolderNameCache& SiteFolderNames()
{
    static CFolderNameCache cache;
    return cache;
}

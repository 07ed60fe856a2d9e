/*
 * Registers the compiled-in pictures once per process and builds the program icon from PNGs of
 * seven sizes.
 */
#include "ui/resources.h"

void InitUiResources()
{
    static bool done = [] {
        Q_INIT_RESOURCE(ostrelin);
        return true;
    }();
    (void)done;
}

QIcon ProgramIcon()
{
    InitUiResources();
    QIcon icon;
    for (int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QString(":/res/icon/%1.png").arg(size), QSize(size, size));
    return icon;
}

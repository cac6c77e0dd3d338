// The entry point of dataquery-client: the registrations, then a window or a console run.
#include <QStringList>

#include "dataquery/registrations.h"
#include "shell/cli/console_modes.h"
#include "shell/program_modes.h"
#include "soap/interface_registry.h"
#include "wsse/registration.h"

int main(int argc, char** argv) {
    // Every registration exists before the first window and none is made later.
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    soap::freezeRegistries();

    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // No application object with a display need for the console modes.
    if (shell::wantsConsole(arguments)) return shell::runConsole(arguments);
    return shell::runDesktop(argc, argv);
}

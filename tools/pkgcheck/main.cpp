// pkgcheck: validates Velmi's application package against everything the application relies on.
//     pkgcheck ASSETS_DIR
// Prints one line per failure and exits with 1 when there is any (2 for a bad command line).
#include "Catalogue.h"
#include "Files.h"
#include "Report.h"
#include "Screens.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pkgcheck ASSETS_DIR\n";
        return 2;
    }
    std::filesystem::path assets = argv[1];
    pkgcheck::Report report;
    auto cards = pkgcheck::checkCatalogue(assets, report);
    pkgcheck::checkCardFiles(assets, cards, report);
    pkgcheck::checkSounds(assets, report);
    pkgcheck::checkScreens(assets, report);
    pkgcheck::checkFont(assets, cards, report);
    for (const char* file : {"CREDITS.md", "fonts/OFL.txt"})
        report.expect(std::filesystem::exists(assets / file), file, "missing");
    std::cout << "pkgcheck: " << cards.size() << " cards, " << report.failures() << " failures\n";
    return report.failures() ? 1 : 0;
}

// pkgcheck: validates Velmi's application package against everything the application relies on.
//     pkgcheck ASSETS_DIR [--tracks FILE]
// Prints one line per failure and exits with 1 when there is any (2 for a bad command line). Besides the
// failures it prints the measured contour of every single-syllable word ("tone" lines) and the levels;
// --tracks writes the pitch track of every Chinese recording as JSON.
#include "Catalogue.h"
#include "Files.h"
#include "Report.h"
#include "Screens.h"
#include "Voice.h"

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    bool tracks = argc == 4 && std::string(argv[2]) == "--tracks";
    if (argc != 2 && !tracks) {
        std::cerr << "usage: pkgcheck ASSETS_DIR [--tracks FILE]\n";
        return 2;
    }
    std::filesystem::path assets = argv[1];
    pkgcheck::Report report;
    auto cards = pkgcheck::checkCatalogue(assets, report);
    pkgcheck::checkCardFiles(assets, cards, report);
    pkgcheck::checkUnusedFiles(assets, cards, report);
    pkgcheck::checkSounds(assets, report);
    pkgcheck::checkVoice(assets, cards, report, tracks ? argv[3] : "");
    pkgcheck::printLevels();
    pkgcheck::checkScreens(assets, report);
    pkgcheck::checkFont(assets, cards, report);
    for (const char* file : {"CREDITS.md", "fonts/OFL.txt"})
        report.expect(std::filesystem::exists(assets / file), file, "missing");
    std::cout << "pkgcheck: " << cards.size() << " cards, " << report.failures() << " failures\n";
    return report.failures() ? 1 : 0;
}

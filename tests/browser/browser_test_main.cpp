// Quillvane tests: the main of the browser tests: the real application object (its standard
// error box) and the main window, in a temporary catalog directory. The print system is one
// that does not exist, so that no printer of the machine is ever used.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/application.h"
#include "browser/Unit1.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    qv::test::isolate_user_environment();
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    static qv::test::TempDir catalogs("qvtest-catalogs");
    if (::chdir(catalogs.path().c_str()) != 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    qv::Application app(argc, argv);
    qv::test::use_design_sized_font();
    Form1 = new TForm1;
    int result = RUN_ALL_TESTS();
    delete Form1;
    return result;
}

// Quillvane tests: the main for the window tests: the real application object and the seven
// windows, created as qvane creates them, in a temporary catalog directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/application.h"
#include "app/forms.h"
#include "browser/Unit1.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    qv::test::isolate_user_environment();
    static qv::test::TempDir catalogs("qvtest-catalogs");
    if (::chdir(catalogs.path().c_str()) != 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    qv::Application app(argc, argv);
    qv::test::use_design_sized_font();
    qv::create_forms();
    int result = RUN_ALL_TESTS();
    delete Form1;
    return result;
}

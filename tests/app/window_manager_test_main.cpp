// Quillvane tests: the main of the window tests under a real window manager: the real
// application object and the seven windows, created as qvane creates them, on the private X
// display that openbox manages (desktop_services.h), in a temporary catalog directory. The
// windows keep the machine's default font, as a user's desktop draws them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/application.h"
#include "app/forms.h"
#include "browser/Unit1.h"
#include "support/desktop_services.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    qv::test::isolate_user_environment();
    qv::test::apply_desktop_services();
    static qv::test::TempDir catalogs("qvtest-catalogs");
    if (::chdir(catalogs.path().c_str()) != 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    qv::Application app(argc, argv);
    qv::create_forms();
    int result = RUN_ALL_TESTS();
    delete Form1;
    return result;
}

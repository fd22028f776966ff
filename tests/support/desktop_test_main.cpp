// Quillvane tests: the main of the programs that use the private X display and print server.
// Like the shared main it isolates HOME and the settings folder; then it points the program at
// the desktop services (desktop_services.h) before it makes the application object.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/desktop_services.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    qv::test::isolate_user_environment();
    qv::test::apply_desktop_services();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qv::test::use_design_sized_font();
    return RUN_ALL_TESTS();
}

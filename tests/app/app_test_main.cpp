// Quillvane tests: the main for the window tests: the real application object and the seven
// windows, created as qvane creates them, in a temporary catalog directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/Unit4.h"
#include "app/application.h"
#include "browser/Unit1.h"
#include "browser/Unit5.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    qv::test::isolate_user_environment();
    static qv::test::TempDir catalogs("qvtest-catalogs");
    if (::chdir(catalogs.path().c_str()) != 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    qv::Application app(argc, argv);
    qv::test::use_design_sized_font();
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    Form5 = new TForm5(Form1);
    Form6 = new TForm6(Form1);
    Form7 = new TForm7(Form1);
    int result = RUN_ALL_TESTS();
    delete Form1;
    return result;
}

// Quillvane: the program's seven windows.
#include "app/forms.h"

#include "app/Unit4.h"
#include "browser/Unit1.h"
#include "browser/Unit5.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"

namespace qv {

void create_forms() {
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    Form5 = new TForm5(Form1);
    Form6 = new TForm6(Form1);
    Form7 = new TForm7(Form1);
    // The results window opens a hit's folder in the main window.
    Form7->open_folder = [](const std::string& catalog_file, std::string_view name,
                            std::string_view path) {
        Form1->open_hit_folder(catalog_file, name, path);
    };
}

} // namespace qv

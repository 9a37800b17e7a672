// The program linked as an executable: the window runs stand-alone and initialises itself from
// its own module path.
#include "platform/win/Modules.h"
#include "plugin/Controller.h"

int main() {
    auto* form = dynamic_cast<TfrmBaseGene*>(CreateComponent(frmBaseGeneClass, Application));
    form->SetModulePath(GetModuleFileName(nullptr));
    form->Show();
    Application->Run();
    Application->ProcessMessages();
    return 0;
}

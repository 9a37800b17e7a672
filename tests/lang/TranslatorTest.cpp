// Runs from a folder of its own, where each test puts the Krlanguage.dll it needs next to the program.
#include "lang/CodeConverter.h"

#include <cstdlib>

#include "platform/win/Modules.h"
#include "tests/lang/LangTest.h"

namespace {

// InstallLibrary has to run before the translator or converter is created, because the constructor
// is where a load error is raised.
class TranslatorTest : public TLangTest {
protected:
    void TearDown() override {
        // Removing a file that is not there is no error, so a test that installs nothing may end
        // here too.
        std::filesystem::remove(Library());
        TLangTest::TearDown();
    }
    static std::filesystem::path Library() {
        return std::filesystem::path(GetModuleFileName(nullptr)).parent_path() / "Krlanguage.dll";
    }
    // Replaces the file rather than writing into it, so the loader never sees a half-changed library.
    static void InstallLibrary(const std::filesystem::path& source) {
        // The temporary sits in the same folder as the target, which keeps the rename within one
        // file system.
        const std::filesystem::path temporary = Library().string() + ".new";
        std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(temporary, Library());
    }
    // Krlanguage.dll without BIG5toGB, as the build left it.
    static std::filesystem::path LibraryWithoutBig5ToGB() {
        const char* path = std::getenv("KR_LIBRARY_WITHOUT_BIG5TOGB");
        // With the variable unset, the copy fails on a file name that says which setting is
        // absent.
        return path ? path : "KR_LIBRARY_WITHOUT_BIG5TOGB-unset";
    }
    static std::string MessageOf(const std::function<void()>& create) {
        try {
            // Only Exception is turned into text. Another type, such as a file system error,
            // passes through and fails the test.
            create();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "<no error>";
    }
};

TEST_F(TranslatorTest, ALibraryThatCannotBeLoaded) {
    WriteFile(Folder / "broken.dll", "not a library");
    InstallLibrary(Folder / "broken.dll");
    EXPECT_EQ(MessageOf([] { TTranslator translator; }), "Load Library Krlanguage.dll Error!");
}

TEST_F(TranslatorTest, ALibraryWithoutBothExports) {
    InstallLibrary(LibraryWithoutBig5ToGB());
    EXPECT_EQ(MessageOf([] { TTranslator translator; }), "Get Library Procedure Address Error!");
}

TEST_F(TranslatorTest, TheFormOfAConverterThatNeedsTheLibraryCannotBeCreated) {
    ConfigureBig5Interface();
    InstallLibrary(LibraryWithoutBig5ToGB());
    TOwned<TForm> form(NewComponent<TForm>(nullptr));
    EXPECT_EQ(MessageOf([&] { NewComponent<TCodeConverter>(form.get()); }),
              "Get Library Procedure Address Error!");
    // The converter was created with the form as its owner, so a count of 0 shows that the failed
    // one did not stay in the owner's list.
    EXPECT_EQ(form->ComponentCount(), 0);
}

TEST_F(TranslatorTest, AConverterWithoutConversionNeverLoadsTheLibrary) {
    // The database page 950 differs from the ANSI page 936, yet the interface page equals it, and
    // no translator is made. Had the library been loaded, its absent export would have raised an
    // error here.
    Configure("936", "936", "950");
    InstallLibrary(LibraryWithoutBig5ToGB());
    TOwned<TCodeConverter> converter(NewComponent<TCodeConverter>(nullptr));
    EXPECT_FALSE(converter->HasTranslator());
}

} // namespace

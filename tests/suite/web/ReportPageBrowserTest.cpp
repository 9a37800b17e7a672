// The web report site's page shown in a real browser (headless Chromium): kr-webreport serves
// two runs whose reports differ only in their Chinese text; both screenshots carry ink, and
// they differ, so the characters are drawn as glyphs and not as boxes.
#include <filesystem>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

#include <QImage>
#include <gtest/gtest.h>

#include "tests/ServiceProcess.h"
#include "tests/suite/queuemgr/ReportSamples.h"

namespace {

// Runs the browser to its end; its exit status.
int Screenshot(const std::string& url, const std::string& png, const std::string& profile) {
    std::vector<std::string> args = {CHROMIUM,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + profile,
                                     "--window-size=640,360",
                                     "--screenshot=" + png,
                                     url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Its singleton socket goes into TMPDIR: the short profile folder serves for that too.
    std::vector<std::string> env = {"TMPDIR=" + profile};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid, CHROMIUM, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Ink(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// The browser keeps a socket in its profile and temporary folders, and socket paths are short:
// both go into a fresh folder of its own under /tmp, whatever the test's folder is.
struct TShortProfile {
    std::string Path;
    TShortProfile() {
        char name[] = "/tmp/krchromium-XXXXXX";
        if (mkdtemp(name)) Path = name;
    }
    ~TShortProfile() {
        if (!Path.empty()) std::filesystem::remove_all(Path);
    }
};

class ReportPageBrowser : public TScratchTest {};

TEST_F(ReportPageBrowser, TheChineseTextOfTheReportIsDrawnAsGlyphs) {
    const std::string output = (Folder / "Output").string() + "/";
    WriteRun(output, "KRV", "20261225000001", "202612250001", true, false);
    // The same page with other characters of the same count.
    std::string other = TwoPageHtml();
    for (auto [from, to] : {std::pair{U8(u8"单据性质表"), U8(u8"销货明细帐")}, {U8(u8"采购单"), U8(u8"退料单")}})
        for (size_t at; (at = other.find(from)) != std::string::npos;) other.replace(at, from.size(), to);
    WriteFile(Folder / "Output/KRV/20261225000002/202612250001/MERX52.html", other);
    TServiceProcess site("kr-webreport", {"--output", output, "--port", "0"});
    std::vector<QImage> shots;
    TShortProfile profile;
    ASSERT_FALSE(profile.Path.empty());
    for (const char* job : {"20261225000001", "20261225000002"}) {
        const std::string url = site.Address() + "/Server/ReportView.aspx?UserID=U01&CompanyID=KRV&DbName=KRV"
                                                 "&Culture=zh-CHS&ReportID=MERX52&ExtName=&MainTable=MERX52" +
                                std::string(job) + "202612250001&IsPageBreak='N'&SendKey=20261225103000";
        const std::string png = (Folder / (std::string(job) + ".png")).string();
        ASSERT_EQ(Screenshot(url, png, profile.Path), 0) << url;
        QImage shot(QString::fromStdString(png));
        ASSERT_FALSE(shot.isNull()) << png;
        shots.push_back(shot);
    }
    EXPECT_GT(Ink(shots[0]), 500);
    EXPECT_GT(Ink(shots[1]), 500);
    EXPECT_NE(shots[0], shots[1]);
    // Kept beside the test for a person to look at.
    shots[0].save("report-page-chromium.png");
}

} // namespace

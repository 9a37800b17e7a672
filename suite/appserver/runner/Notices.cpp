/*
 * Reads the recipients of a job from XML and delivers a notice to each as an inbox row, an SMS
 * file or a mail file, chosen by the three flags in Msg. Send inserts the row and writes the files
 * but only queues the commands that pass the files on; the caller hands that queue to Start
 * afterwards. Problems with files and commands are collected as text joined by "; ", so one
 * failing way does not hold up the others.
 */
#include "suite/appserver/runner/Notices.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/win/CodePage.h"
#include "platform/xml/XmlDom.h"
#include "suite/appserver/runner/Texts.h"
#include "suite/store/Store.h"

extern char** environ;

namespace {

std::string FromWide(const WideString& w) { return WideCharToMultiByte(CP_UTF8, w); }

// A file-name part: letters and digits as they are, anything else as its hex code.
std::string NamePart(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        // The underscore is encoded too, which keeps different texts apart: "a_b" becomes "a_5Fb"
        // and "a/b" becomes "a_2Fb". No slash is left that could lead out of the spool folder.
        if (std::isalnum(ch) || ch == '-') {
            out += char(ch);
        } else {
            // Exactly enough for the underscore, two hex digits and the closing zero; ch is
            // unsigned, so there are never more than two digits.
            char buf[4];
            std::snprintf(buf, sizeof buf, "_%02X", ch);
            out += buf;
        }
    }
    return out;
}

// Empty when written, else why not.
std::string WriteSpool(const std::string& folder, const std::string& name, const std::string& content) {
    // The error code is not looked at, since a folder that could not be made shows up when mkstemp
    // fails. The folder must end in a slash, as the name is simply appended to it.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string path = folder + name, temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return path + ": " + std::strerror(errno);
    bool ok = write(fd, content.data(), content.size()) == ssize_t(content.size());
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    ok = close(fd) == 0 && ok;
    // The temporary file lies in the same folder, so the rename puts the whole file in place at
    // once and replaces an earlier one of that name.
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        // Kept before unlink, which may overwrite errno.
        int e = errno;
        unlink(temp.c_str());
        return path + ": " + std::strerror(e);
    }
    return {};
}

// A header value on one line.
std::string OneLine(std::string s) {
    // A line break inside a value would otherwise begin another header line or the body.
    for (char& ch : s)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return s;
}

// Runs the command with the file as its one argument and waits for it to end. The program is
// looked up in PATH and no shell is involved, so a command containing options would be taken as
// one program name. An exit shown as -1 means that it did not end normally, for example through a
// signal.
std::string RunCommand(const std::string& command, const std::string& file) {
    std::vector<std::string> args{command, file};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return command + ": " + std::strerror(rc);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return command + " exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

} // namespace

std::vector<TRecipient> ReadRecipients(const std::string& xml) {
    std::vector<TRecipient> out;
    if (xml.empty() || xml == "N") return out;
    TXMLDocument doc;
    // The text is already decoded, whatever its declaration says.
    if (!doc.LoadXML(Wide(xml))) return out;
    TXMLNode root = doc.DocumentElement();
    if (!root) return out;
    // R1 ... Rn, n being the number of the root's children.
    int children = 0;
    for (TXMLNode c = root.FirstChild(); c; c = c.NextSibling()) ++children;
    for (const TXMLNode& r : NumberedChildElements(root, u"R", children)) {
        if (!r) continue;
        TRecipient p;
        p.ID = FromWide(r.GetAttribute(u"ID"));
        p.Name = FromWide(r.GetAttribute(u"Name"));
        p.Mobile = FromWide(r.GetAttribute(u"Mob"));
        p.Mail = FromWide(r.GetAttribute(u"Mail"));
        p.Type = FromWide(r.GetAttribute(u"Type"));
        std::string msg = FromWide(r.GetAttribute(u"Msg"));
        // Missing positions and other characters count as N, so "Y" gives "YNN" and "NxY" gives
        // "NNY". Send relies on there being three flags.
        for (size_t k = 0; k < 3; ++k) p.Msg[k] = k < msg.size() && msg[k] == 'Y' ? 'Y' : 'N';
        if (!p.ID.empty()) out.push_back(p);
    }
    return out;
}

std::string NoticeText(const std::string& jobNo, const std::string& runNo, const std::string& programCode, bool ok,
                       const std::string& detail) {
    // The summary stays on one line and the detail follows a line break, because Send takes
    // everything before the first break as the title.
    std::string text = programCode + U8(u8" 工作 ") + jobNo + U8(u8" 第 ") + runNo + U8(u8" 次运行") +
                       (ok ? U8(u8"已完成") : U8(u8"失败"));
    if (!detail.empty()) text += "\n" + detail;
    return text;
}

std::string TNoticeSender::Start(const std::vector<TCommand>& commands) {
    std::string problems;
    // The commands run one after the other, each waited for, and a failure does not stop the ones
    // behind it.
    for (const TCommand& c : commands)
        if (std::string why = RunCommand(c.Program, c.File); !why.empty()) problems += (problems.empty() ? "" : "; ") + why;
    return problems;
}

std::string TNoticeSender::Send(TStoreSession& s, const TNotice& n, const std::string& now,
                                std::vector<TCommand>& commands) {
    std::string problems;
    auto note = [&](const std::string& p) {
        if (!p.empty()) problems += (problems.empty() ? "" : "; ") + p;
    };
    std::string title = n.Text.substr(0, n.Text.find('\n'));
    if (n.To.Msg[0] == 'Y') PostToInbox(s, n.To.ID, title, n.Text, now);
    // Job, run and recipient make up the name, so sending the same notice again replaces its file
    // instead of adding another.
    std::string base = NamePart(n.JobNo) + "-" + NamePart(n.RunNo) + "-" + NamePart(n.To.ID);
    std::string folder = SpoolFolder.empty() || SpoolFolder.back() == '/' ? SpoolFolder : SpoolFolder + "/";
    if (n.To.Msg[1] == 'Y') {
        if (n.To.Mobile.empty()) {
            note("SMS: no mobile number");
        } else {
            std::string name = "sms-" + base + ".txt";
            std::string why = WriteSpool(folder, name, "To: " + OneLine(n.To.Mobile) + "\n\n" + n.Text + "\n");
            note(why);
            // Queued only when the file was written, so a command is not given a file that Send
            // failed to produce.
            if (why.empty() && !SmsCommand.empty()) commands.push_back({SmsCommand, folder + name});
        }
    }
    if (n.To.Msg[2] == 'Y') {
        if (n.To.Mail.empty()) {
            note("mail: no address");
        } else {
            std::string name = "mail-" + base + ".eml";
            // The empty line ends the headers; only values before it need OneLine, while the text
            // below may keep its breaks.
            std::string mail = "To: " + OneLine(n.To.Mail) + "\nSubject: " + OneLine(title) +
                               "\nContent-Type: text/plain; charset=UTF-8\n\n" + n.Text + "\n";
            std::string why = WriteSpool(folder, name, mail);
            note(why);
            if (why.empty() && !MailCommand.empty()) commands.push_back({MailCommand, folder + name});
        }
    }
    return problems;
}

void PostToInbox(TStoreSession& s, const std::string& userId, const std::string& title, const std::string& text,
                 const std::string& now) {
    s.Exec("INSERT INTO inbox (user_id, title, text, created_at) VALUES (:u, :t, :x, :c)",
           {Wide(userId), Wide(title), Wide(text), Wide(now)});
}

#pragma once
// Notices of ended runs: the job's recipient list read, and each recipient told by the ways its
// flags ask (a message in the suite's inbox, an SMS, an e-mail).
#include <string>
#include <vector>

class TStoreSession;

struct TRecipient {
    std::string ID, Name, Mobile, Mail, Type;
    std::string Msg = "NNN"; // message, SMS, e-mail: "Y" or "N" each
};

// The recipient list of a job (XML Root / R1, R2, ...; "N" or empty: nobody), UTF-8. A list that is
// not XML names nobody. Recipients without an ID are left out.
std::vector<TRecipient> ReadRecipients(const std::string& xml);

// The text every recipient of a run gets.
std::string NoticeText(const std::string& jobNo, const std::string& runNo, const std::string& programCode, bool ok,
                       const std::string& detail);

struct TNotice {
    std::string JobNo, RunNo;
    TRecipient To;
    std::string Text;
};

// SMS and e-mail go to files in the spool folder, one per notice and way, written under a
// temporary name and renamed; when a command is set it is to be started with that file as its one
// argument. Messages go to the inbox in the caller's transaction.
struct TNoticeSender {
    std::string SpoolFolder, SmsCommand, MailCommand;
    struct TCommand {
        std::string Program, File;
    };
    // Answers what could not be done (empty when all went); the commands to start once the
    // caller's transaction has recorded the notice as sent (a send is never repeated).
    std::string Send(TStoreSession& session, const TNotice& notice, const std::string& now,
                     std::vector<TCommand>& commands);
    // Starts them; answers what failed.
    static std::string Start(const std::vector<TCommand>& commands);
};

// The inbox of the suite database: one message for a user.
void PostToInbox(TStoreSession& session, const std::string& userId, const std::string& title, const std::string& text,
                 const std::string& now);

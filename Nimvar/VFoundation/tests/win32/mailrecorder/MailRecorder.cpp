// A mail library for the e-mail tests: its MAPISendMail writes down the
// message it is handed, as text, and answers what the test set.

#include <windows.h>

#include <mapi.h>

#include <string>

namespace {

// The record and the answer are the only state, shared by the three exported functions: each
// MAPISendMail replaces the record, RecordedMail reads it, and AnswerMailWith sets the answer for
// the calls that follow.
std::string s_recorded;
ULONG s_answer = SUCCESS_SUCCESS;

// The quotes keep a null pointer (null) apart from an empty text ("") and from the word "null".
std::string Quoted(const char* text)
{
    return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}

} // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message,
                                                FLAGS flags, ULONG reserved)
{
    std::string& r = s_recorded;
    // Assigns where the later lines append, so nothing of an earlier message remains.
    r = "session " + std::to_string(session) + ", window " + std::to_string(uiParam) + ", flags " +
        std::to_string(flags) + ", reserved " + std::to_string(reserved) + "\n";
    if (message == nullptr) {
        r += "no message\n";
        return s_answer;
    }
    r += "subject " + Quoted(message->lpszSubject) + "\n";
    r += "text " + Quoted(message->lpszNoteText) + "\n";
    r += "type " + Quoted(message->lpszMessageType) + ", date " + Quoted(message->lpszDateReceived) +
         ", conversation " + Quoted(message->lpszConversationID) + ", flags " + std::to_string(message->flFlags) +
         ", originator " + (message->lpOriginator == nullptr ? "null" : "set") + "\n";
    r += "recipients " + std::to_string(message->nRecipCount) + "\n";
    // The count is recorded as given, but a null array is not read: a count of 2 without an array
    // gives "recipients 2" and no lines below it.
    for (ULONG i = 0; i < message->nRecipCount && message->lpRecips != nullptr; ++i) {
        const MapiRecipDesc& recipient = message->lpRecips[i];
        r += "  class " + std::to_string(recipient.ulRecipClass) + " " + Quoted(recipient.lpszName) + " " +
             Quoted(recipient.lpszAddress) + "\n";
    }
    r += "files " + std::to_string(message->nFileCount) + "\n";
    for (ULONG i = 0; i < message->nFileCount && message->lpFiles != nullptr; ++i) {
        const MapiFileDesc& file = message->lpFiles[i];
        // nPosition is unsigned; the cast makes 0xFFFFFFFF, MAPI's value for no position in the
        // text, print as -1.
        r += "  position " + std::to_string(static_cast<long>(file.nPosition)) + " " + Quoted(file.lpszPathName) +
             " " + Quoted(file.lpszFileName) + " type " + (file.lpFileType == nullptr ? "null" : "set") + "\n";
    }
    return s_answer;
}

// What the last MAPISendMail was handed; empty before the first.
__declspec(dllexport) const char* RecordedMail()
{
    // The pointer goes into the record itself, so it holds only until the next MAPISendMail or
    // until the library is unloaded.
    return s_recorded.c_str();
}

// What MAPISendMail answers from now on.
__declspec(dllexport) void AnswerMailWith(ULONG answer)
{
    s_answer = answer;
}

} // extern "C"

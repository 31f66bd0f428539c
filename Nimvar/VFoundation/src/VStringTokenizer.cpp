/*
 * Splits a string into tokens separated by single characters from a delimiter set, with optional
 * quote characters that let a delimiter appear inside a token. FindToken does the scanning and
 * leaves the token's length and quoted state in members, which CountTokens and GetNextToken use to
 * step past the token and its delimiter. Setting a new string rewinds to the start, while changing
 * delimiters or quotes keeps the current position.
 */
#include "VFoundation/VStringTokenizer.h"

#include "VFoundation/VString.h"

V_DEFINE_CLASS(VStringTokenizer, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VStringTokenizer)

namespace {

// A missing set matches nothing, so until quote characters are set, quote marks are ordinary text.
bool IsInSet(const VString* set, char c)
{
    return set != nullptr && set->Find(c) >= 0;
}

} // namespace

VStringTokenizer::VStringTokenizer(const VString& text, char delimiter) : VObject(TheClass())
{
    SetStringToTokenize(text);
    SetTokenizationCharacter(delimiter);
    // Counting leaves the last token's length in m_tokenLength, so it is cleared again below.
    CountTokens();
    m_position = 0;
    m_tokenLength = 0;
}

VStringTokenizer::VStringTokenizer(const char* text, char delimiter) : VObject(TheClass())
{
    SetStringToTokenize(text);
    SetTokenizationCharacter(delimiter);
    CountTokens();
    m_position = 0;
    m_tokenLength = 0;
}

VStringTokenizer::VStringTokenizer(const VString& text, const VString& delimiters) : VObject(TheClass())
{
    SetStringToTokenize(text);
    SetTokenizationCharacters(delimiters);
    CountTokens();
    m_position = 0;
    m_tokenLength = 0;
}

VStringTokenizer::~VStringTokenizer()
{
    if (m_pString != nullptr)
        m_pString->Release();
    if (m_pDelimiters != nullptr)
        m_pDelimiters->Release();
    if (m_pQuotes != nullptr)
        m_pQuotes->Release();
}

// Measures the token at position without moving m_position. Adjacent delimiters give an empty
// token: "a,,b" yields "a", "" and "b". A trailing delimiter adds none, because the next position
// is already the end: "a," yields only "a".
bool VStringTokenizer::FindToken(int position)
{
    if (m_pString == nullptr || position < 0)
        return false;
    const int length = static_cast<int>(m_pString->Length());
    if (position >= length)
        return false;
    const char* text = m_pString->Buffer();

    bool quoteOpen = false;
    bool quoteClosed = false;
    char openingQuote = 0;
    int tokenLength = 0;
    for (int i = position; i < length; ++i) {
        const char c = text[i];
        const bool isQuote = IsInSet(m_pQuotes, c);
        // The quote test comes first, so a character in both sets acts as a quote. Inside an open
        // quote a delimiter is plain text.
        if (!isQuote && IsInSet(m_pDelimiters, c) && !quoteOpen)
            break;
        if (isQuote) {
            if (!quoteOpen) {
                // A quote opens only at the start of a token (and never after a closing one).
                if (tokenLength != 0)
                    return false;
                quoteOpen = true;
                openingQuote = c;
            } else if (c == openingQuote) {
                quoteOpen = false;
                quoteClosed = true;
            } else {
                return false;
            }
        } else if (quoteClosed) {
            // A quoted token must be followed by a delimiter or the end.
            return false;
        }
        // The length includes both quote marks; GetNextToken removes them if asked.
        ++tokenLength;
    }
    if (quoteOpen)
        return false;
    // Members change only on success, so a failed scan keeps the previous token's values.
    m_tokenLength = tokenLength;
    m_bQuoted = quoteClosed;
    return true;
}

void VStringTokenizer::CountTokens()
{
    int count = 0;
    int position = 0;
    while (FindToken(position)) {
        ++count;
        // The extra one skips the delimiter. After the last token it lands past the end, which
        // FindToken rejects and so ends the loop.
        position += m_tokenLength + 1;
    }
    m_tokenCount = count;
}

int VStringTokenizer::GetNumberOfTokens()
{
    // Recounting runs FindToken over the whole string, so the state of the current token is saved
    // and put back.
    const int tokenLength = m_tokenLength;
    const bool quoted = m_bQuoted;
    CountTokens();
    m_tokenLength = tokenLength;
    m_bQuoted = quoted;
    return m_tokenCount;
}

bool VStringTokenizer::HasMoreTokens()
{
    return FindToken(m_position);
}

void VStringTokenizer::SetTokenizationCharacter(char delimiter)
{
    if (m_pDelimiters == nullptr)
        m_pDelimiters = VString::New();
    *m_pDelimiters = delimiter;
}

void VStringTokenizer::SetTokenizationCharacters(const VString& delimiters)
{
    if (m_pDelimiters == nullptr)
        m_pDelimiters = VString::New();
    *m_pDelimiters = delimiters;
}

void VStringTokenizer::SetQuoteCharacter(char quote)
{
    if (m_pQuotes == nullptr)
        m_pQuotes = VString::New();
    *m_pQuotes = quote;
}

void VStringTokenizer::SetQuoteCharacters(const VString& quotes)
{
    if (m_pQuotes == nullptr)
        m_pQuotes = VString::New();
    *m_pQuotes = quotes;
}

void VStringTokenizer::SetStringToTokenize(const char* text)
{
    if (m_pString == nullptr)
        m_pString = VString::New();
    *m_pString = text;
    m_position = 0;
    m_tokenLength = 0;
}

void VStringTokenizer::SetStringToTokenize(const VString& text)
{
    if (m_pString == nullptr)
        m_pString = VString::New();
    *m_pString = text;
    m_position = 0;
    m_tokenLength = 0;
}

bool VStringTokenizer::GetNextToken(VString& target, bool keepQuotes)
{
    if (m_pString == nullptr || !FindToken(m_position))
        return false;
    const char* start = m_pString->Buffer() + m_position;
    const int length = m_tokenLength;
    // A quoted token holds at least its two marks, so length - 2 is never negative. For "a,b" in
    // quotes the length is 5 and the target gets 3 characters from start + 1.
    if (keepQuotes || !m_bQuoted)
        target.Set(start, static_cast<uint32_t>(length));
    else
        target.Set(start + 1, static_cast<uint32_t>(length - 2));
    m_position += length + 1;
    return true;
}

VString* VStringTokenizer::GetNextToken(bool keepQuotes)
{
    // On success the caller receives this reference and must release it.
    VString* token = VString::New();
    if (!GetNextToken(*token, keepQuotes)) {
        token->Release();
        return nullptr;
    }
    return token;
}

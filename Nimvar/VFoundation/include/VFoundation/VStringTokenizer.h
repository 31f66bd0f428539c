#pragma once
// Splits a string at delimiter characters, optionally keeping quoted runs
// (which may contain delimiters) together as one token.

#include "VFoundation/VObject.h"

class VString;

class VStringTokenizer : public VObject
{
    V_DECLARE_CLASS(VStringTokenizer)
public:
    VStringTokenizer(const VString& text, char delimiter);
    VStringTokenizer(const char* text, char delimiter);
    VStringTokenizer(const VString& text, const VString& delimiters);
    ~VStringTokenizer() override;
    // Made only by its constructors.
    static VStringTokenizer* New() { return nullptr; }

    VStringTokenizer(const VStringTokenizer&) = delete;
    VStringTokenizer& operator=(const VStringTokenizer&) = delete;

    // Counts the tokens from the start; the position does not move.
    virtual int GetNumberOfTokens();
    virtual bool HasMoreTokens();
    virtual void SetTokenizationCharacter(char delimiter);
    virtual void SetTokenizationCharacters(const VString& delimiters);
    virtual void SetQuoteCharacter(char quote);
    virtual void SetQuoteCharacters(const VString& quotes);
    // Starts over at the beginning of the new text.
    virtual void SetStringToTokenize(const char* text);
    virtual void SetStringToTokenize(const VString& text);
    // A new string (the caller's reference) holding the next token, or null.
    virtual VString* GetNextToken(bool keepQuotes = false);
    // Fills the target with the next token; false when there is none.
    virtual bool GetNextToken(VString& target, bool keepQuotes = false);

private:
    // Looks for a token starting at the index; sets the token length and the quoted flag.
    bool FindToken(int position);
    void CountTokens();

    int m_tokenCount = 0;
    int m_position = 0;
    int m_tokenLength = 0;
    bool m_bQuoted = false;
    VString* m_pString = nullptr;
    VString* m_pDelimiters = nullptr;
    VString* m_pQuotes = nullptr;
};

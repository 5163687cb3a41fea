#pragma once
// The pages' fixed texts, one table per language, and which language a request gets.
#include <QByteArray>
#include <QString>

#include <optional>

enum class PageLanguage { Chinese, English };

// One fixed text. It has no default, so a language that leaves a text out does not compile.
class PageText {
public:
    constexpr PageText(const char16_t* text) : text_(text) {} // NOLINT: the tables are plain literals
    QString Str() const { return QString::fromUtf16(text_); }
    operator QString() const { return Str(); }

private:
    const char16_t* text_;
};

// HTML, already escaped where it needs to be; %1, %2 are filled by the pages, with escaped values.
struct PageTexts {
    PageText htmlLang;       // the <html lang>, and the answer's Content-Language
    PageText brand;          // the site's name: after every title, and in the header
    PageText browse;         // the browse and search page: its title and its link in the header
    PageText help;           // the help page's title and its link in the header
    PageText playerFallback; // inside <audio>, for a browser that cannot play it; %1 the ring's id
    PageText downloadRing;   // the ring page's button
    PageText download;       // the link in each row of a ring table
    PageText noRings;
    PageText columnRing;
    PageText columnLength;
    PageText columnSize;
    PageText columnDownloads;
    PageText columnListen;
    PageText notePersonalSpace; // after a title in the personal space: where the ring went
    PageText notePhone;
    PageText singer;
    PageText length;
    PageText size;
    PageText format;
    PageText uploaded;
    PageText downloads;
    PageText unknownSinger;
    PageText otherRingsOf; // %1 the song
    PageText fromMostDownloaded;
    PageText fromNewest;
    PageText toPhoneTitle;
    PageText toPhoneHeading; // %1 the ring's title
    PageText toPhoneScan;    // %1 the phone number
    PageText downloadAddress;
    PageText toPersonTitle;
    PageText toPersonHeading; // %1 the ring's title
    PageText toPersonList;
    PageText otherRingsTitle;
    PageText otherRingsHeading; // %1 the song
    PageText searchAll;
    PageText previousPage;
    PageText nextPage;
    PageText pageOf;   // %1 this page, %2 the number of pages
    PageText allRings; // %1 how many
    PageText results;  // %1 the words, %2 how many found
    PageText searchPlaceholder;
    PageText searchButton;
    PageText helpBody;
    PageText errorTitle;
    PageText backToRings;
    PageText serviceError;
    PageText ringNotFound;
    PageText ringToSendNotFound;
    PageText phoneNotValid;
    PageText savedRingNotFound;
};

const PageTexts& TextsOf(PageLanguage language);

// The language a request gets and whether its links must name it: a "lang" query value of "zh" or
// "en" (any case, a region such as "en-US" allowed) decides and is kept; otherwise the Accept-Language
// language we have that the reader wants most; otherwise English when the reader names only languages
// we lack, and Chinese when none is named.
struct PageLocale {
    PageLanguage language = PageLanguage::Chinese;
    bool keepInLinks = false;
    // "zh" or "en": the value "lang" takes in links.
    QString Code() const;
};

PageLocale ChoosePageLocale(const QByteArray& acceptLanguage, const std::optional<QByteArray>& langQuery);

// The spin edit and its arrow pair: limits, the veto, formatted read-only text, quiet setting,
// keys, typed characters, clipboard, layout, and the arrows' painting and repeat rhythm.
#include <QClipboard>
#include <QFocusEvent>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "controls/uQelSpinEdit.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;

namespace {

// Counts beeps instead of sounding them, so each test can check exactly how many times the edit
// refused an action.
class CountingSpinEdit : public TQelSpinEdit {
public:
    using TQelSpinEdit::TQelSpinEdit;
    int beeps = 0;

protected:
    void Beep() override { ++beeps; }
};

// Fixture that builds a shown 80 x 30 edit in a 300 x 100 parent and records each OnChanging and
// OnChange call, in order, into log.
class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        parent = std::make_unique<QWidget>();
        parent->resize(300, 100);
        edit = new CountingSpinEdit(parent.get());
        edit->setGeometry(10, 10, 80, 30);
        parent->show();
        // OnChange logs the edit's text rather than a value, so tests can see the formatted text
        // that was shown when the change was reported.
        edit->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, edit);
            log.push_back("Change " + edit->text().toStdString());
        };
        // OnChanging logs the value it is asked about and then answers with allowChange, so one
        // flag lets a test veto every pending change.
        edit->OnChanging = [this](QObject* sender, int value, bool& allow) {
            EXPECT_EQ(sender, edit);
            log.push_back("Changing " + std::to_string(value));
            allow = allowChange;
        };
    }
    // Sends a press and release of the key to the edit itself, whichever widget has focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(edit, key, mods); }

    std::unique_ptr<QWidget> parent;
    CountingSpinEdit* edit = nullptr;
    std::vector<std::string> log;
    // Answer that OnChanging gives; a test sets it to false to veto changes.
    bool allowChange = true;
};

TEST_F(SpinEditTest, StartsAtZeroWithRedText) {
    EXPECT_EQ(edit->Value(), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_EQ(edit->Increment(), 1);
    // Before any skin is applied, the test expects active text to be drawn in red and Skinned() to
    // be false.
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    EXPECT_FALSE(edit->Skinned());
}

TEST_F(SpinEditTest, ValueIsLimitedUnlessBothLimitsAreEqual) {
    struct Case {
        int min, max, set, stored;
    };
    // Rows are min, max, value set, value stored; when min equals max nothing is limited, so 0..0
    // keeps 123456 and 5..5 keeps 9, while -100..60000 turns 70000 into 60000.
    for (const Case c :
         {Case{-100, 60000, 70000, 60000}, Case{-100, 60000, -500, -100}, Case{-100, 60000, 59, 59},
          Case{0, 0, 123456, 123456}, Case{0, 0, -7, -7}, Case{5, 5, 9, 9}}) {
        edit->SetMinValue(c.min);
        edit->SetMaxValue(c.max);
        edit->SetValue(c.set);
        EXPECT_EQ(edit->Value(), c.stored) << c.min << ".." << c.max << " <- " << c.set;
        EXPECT_EQ(edit->text(), QString::number(c.stored));
    }
}

TEST_F(SpinEditTest, SetValueAsksOnChangingWithTheLimitedValueThenChangesTheText) {
    edit->SetMinValue(-100);
    edit->SetMaxValue(60000);
    edit->SetValue(70000);
    // OnChanging already sees the limited 60000, not the 70000 that was passed, and OnChange
    // follows only after the text has been updated.
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 60000", "Change 60000"}));
}

TEST_F(SpinEditTest, VetoLeavesValueAndTextUnchanged) {
    edit->SetValue(12);
    log.clear();
    allowChange = false;
    edit->SetValue(40);
    EXPECT_EQ(edit->Value(), 12);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    // A veto stops the change after OnChanging: no OnChange is logged and both the stored value
    // and the text stay at 12.
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 40"}));
}

TEST_F(SpinEditTest, TextFormatMakesReadOnlyAndProducesTheText) {
    edit->SetValue(65432);
    log.clear();
    edit->SetOnTextFormat([this](QObject* sender, int value, QString& text) {
        EXPECT_EQ(sender, edit);
        // For 65432: 65432 / 1000 = 65 and 65432 % 1000 / 100 = 4, giving "65.4"; for 1500 the
        // %.2d pads the 1, giving "01.5".
        text = QString::asprintf("%.2d.%.1d", value / 1000, value % 1000 / 100);
    });
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), QStringLiteral("65.4"));
    // Installing a formatter is itself reported as a change, with the current value offered to
    // OnChanging and the formatted text logged by OnChange.
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 65432", "Change 65.4"}));
    edit->SetValue(1500);
    EXPECT_EQ(edit->text(), QStringLiteral("01.5"));

    // Removing the handler keeps the edit read-only but shows plain digits again.
    edit->SetOnTextFormat(nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), QStringLiteral("1500"));
}

TEST_F(SpinEditTest, SetValueQuietlyChangesTextWithoutAnyEvent) {
    edit->SetValue(7);
    log.clear();
    edit->SetOnTextFormat(
        [](QObject*, int value, QString& text) { text = QString::asprintf("%.2d", value); });
    log.clear();
    // Puts text into the edit that does not match the stored value, so the test can see whether
    // the next quiet call rewrites it.
    edit->setText(QStringLiteral("typed")); // the text may differ from the stored value
    log.clear();
    edit->SetValueQuietly(7);
    // Setting the same value quietly leaves the mismatched text alone.
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    edit->SetMaxValue(50);
    edit->SetValueQuietly(80);
    EXPECT_EQ(edit->Value(), 50);
    // A quiet set that is limited does rewrite the text, with plain digits "50" even though a
    // formatter is installed, and no event is logged.
    EXPECT_EQ(edit->text(), QStringLiteral("50"));
    EXPECT_TRUE(log.empty());

    // The change event is back afterwards.
    edit->SetValue(3);
    // The formatter is still active: 3 is shown as "03".
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 3", "Change 03"}));
}

// With increment 100 and limits -100..250, three up steps go 100, 200 and then 250 rather than
// 300; two down steps from 0 stop at -100; reaching a limit does not beep.
TEST_F(SpinEditTest, StepsFollowIncrementAndLimits) {
    edit->SetIncrement(100);
    edit->SetMinValue(-100);
    edit->SetMaxValue(250);
    edit->UpClick();
    edit->UpClick();
    edit->UpClick();
    EXPECT_EQ(edit->Value(), 250);
    edit->SetValue(0);
    edit->DownClick();
    edit->DownClick();
    EXPECT_EQ(edit->Value(), -100);
    EXPECT_EQ(edit->beeps, 0);
}

// INT_MAX - 1 plus an increment of 10 would overflow an int; the test expects the step to stop at
// INT_MAX, and likewise at INT_MIN going down.
TEST_F(SpinEditTest, StepsNearTheIntegerLimitsDoNotOverflow) {
    edit->SetValue(INT_MAX - 1);
    edit->SetIncrement(10);
    edit->UpClick();
    EXPECT_EQ(edit->Value(), INT_MAX);
    edit->SetValue(INT_MIN + 1);
    edit->DownClick();
    EXPECT_EQ(edit->Value(), INT_MIN);
}

// A plain read-only edit refuses both the arrow click and the Down key with one beep each.
TEST_F(SpinEditTest, ReadOnlyEditBeepsInsteadOfSteppingUnlessItFormatsItsText) {
    edit->setReadOnly(true);
    edit->UpClick();
    Key(Qt::Key_Down);
    EXPECT_EQ(edit->Value(), 0);
    EXPECT_EQ(edit->beeps, 2);

    // With a formatter the edit is read-only but still steps: click up to 1, Up to 2, Down back to
    // 1, and no further beeps.
    edit->SetOnTextFormat([](QObject*, int value, QString& text) { text = QString::number(value); });
    edit->UpClick();
    Key(Qt::Key_Up);
    EXPECT_EQ(edit->Value(), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(edit->Value(), 1);
    EXPECT_EQ(edit->beeps, 2);
}

TEST_F(SpinEditTest, TypedCharactersFollowTheEditorRules) {
    // Uses the current locale's decimal separator so the case table works under any locale.
    const QChar sep = QLocale().decimalPoint().at(0);
    struct Case {
        bool editorEnabled;
        const char* before;
        int cursor;
        Qt::Key key;
        QChar ch; // typed character, or null for the key alone
        const char* after;
        int beeps;
    };
    // Rows are editor enabled, starting text, cursor position, key, typed character, expected
    // text, and expected beeps.
    const std::vector<Case> cases = {
        {true, "", 0, Qt::Key_5, QChar('5'), "5", 0},
        {true, "", 0, Qt::Key_Minus, QChar('-'), "-", 0},
        {true, "", 0, Qt::Key_Plus, QChar('+'), "+", 0},
        {true, "", 0, Qt::Key_unknown, sep, nullptr, 0},
        {true, "", 0, Qt::Key_A, QChar('a'), "", 1},
        {true, "", 0, Qt::Key_Space, QChar(' '), "", 1},
        {true, "12", 2, Qt::Key_Return, QChar(), "12", 1},
        {true, "12", 2, Qt::Key_Backspace, QChar(), "1", 0},
        {true, "12", 0, Qt::Key_Delete, QChar(), "2", 0},
        {false, "", 0, Qt::Key_5, QChar('5'), "", 1},
        {false, "12", 2, Qt::Key_Backspace, QChar(), "12", 1},
        {false, "12", 0, Qt::Key_Delete, QChar(), "12", 1},
        {false, "12", 2, Qt::Key_Left, QChar(), "12", 0},
    };
    for (const Case& c : cases) {
        edit->SetEditorEnabled(c.editorEnabled);
        edit->setText(QString::fromLatin1(c.before));
        edit->setCursorPosition(c.cursor);
        edit->beeps = 0;
        // Keys with no character go through keyClick; those with a character are sent with that
        // text so the edit sees what was typed.
        if (c.ch.isNull())
            QTest::keyClick(edit, c.key);
        else
            QTest::sendKeyEvent(QTest::Click, edit, c.key, QString(c.ch), Qt::NoModifier);
        // A null expected text stands for the separator itself, since it depends on the locale.
        const QString expected = c.after ? QString::fromLatin1(c.after) : QString(sep);
        EXPECT_EQ(edit->text(), expected) << c.editorEnabled << " key " << c.key;
        EXPECT_EQ(edit->beeps, c.beeps) << c.editorEnabled << " key " << c.key;
    }
}

TEST_F(SpinEditTest, EnterIsRefusedButStillReachesTheWindow) {
    bool returned = false;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { returned = true; });
    // The event carries "\r" as its text, as a real Return key press would.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(edit, &e);
    EXPECT_FALSE(returned);
    // The key event is left unaccepted, so it can still travel on to the parent window, while
    // returnPressed is not emitted and the edit beeps once.
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(edit->beeps, 1);
}

TEST_F(SpinEditTest, PasteOnlyIntegersIntoAnEditableEdit) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        bool editorEnabled, readOnly;
        const char* clip;
        const char* after;
    };
    // Rows are editor enabled, read-only, clipboard text and text expected after pasting; only
    // whole integers, signed or not, are pasted, and only into an edit that is both editor-enabled
    // and not read-only.
    for (const Case c :
         {Case{true, false, "123", "123"}, Case{true, false, "-45", "-45"}, Case{true, false, "12a", ""},
          Case{true, false, "", ""}, Case{false, false, "123", ""}, Case{true, true, "123", ""}}) {
        edit->SetEditorEnabled(c.editorEnabled);
        edit->setReadOnly(c.readOnly);
        edit->setText(QString());
        clipboard->setText(QString::fromLatin1(c.clip));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.after))
            << c.clip << " " << c.editorEnabled << c.readOnly;
    }
}

TEST_F(SpinEditTest, CutOnlyFromAnEditableEdit) {
    edit->setText(QStringLiteral("45"));
    edit->selectAll();
    // The selection is made first, so the cut depends only on the editor flag.
    edit->SetEditorEnabled(false);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("45"));
    edit->SetEditorEnabled(true);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString());
    // A cut that is allowed puts the selected text on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("45"));
}

TEST_F(SpinEditTest, LeavingTheEditLimitsAValueTheLimitsNoLongerAllow) {
    edit->SetValue(500);
    // Lowering the maximum below the current value does not correct it straight away; the value is
    // still 500 until focus leaves.
    edit->SetMaxValue(100);
    log.clear();
    // Sent directly, without any real focus change.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->Value(), 100);
    // On focus out the value 500 is limited to 100 and reported through OnChanging and then
    // OnChange.
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 100", "Change 100"}));

    log.clear();
    QApplication::sendEvent(edit, &out);
    // A second focus out finds the value already inside the limits, so nothing is reported.
    EXPECT_TRUE(log.empty());
}

// --- typing a value ----------------------------------------------------------------------------

class TypedSpinEditTest : public SpinEditTest {
protected:
    // Starts each typed-entry test at 42 within 0..100 with typing turned on, and clears the log
    // of the events that these setup steps produced.
    void SetUp() override {
        SpinEditTest::SetUp();
        edit->SetMinValue(0);
        edit->SetMaxValue(100);
        edit->SetValue(42);
        edit->SetTypedEntry(true);
        log.clear();
    }
    // Clears the edit first so the typed text replaces what was shown, then types it one character
    // at a time.
    void Type(const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(TypedSpinEditTest, EnterAppliesTheTypedValueThroughOnChangingThenOnChange) {
    EXPECT_FALSE(edit->isReadOnly());
    Type(QStringLiteral("57"));
    // Typing alone changes nothing.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(edit->Value(), 42);
    Key(Qt::Key_Return);
    EXPECT_EQ(edit->Value(), 57);
    EXPECT_EQ(edit->text(), QStringLiteral("57"));
    // Enter parses the typed text, offers 57 to OnChanging, and reports OnChange with the new
    // text; no beep.
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 57", "Change 57"}));
    EXPECT_EQ(edit->beeps, 0);
}

TEST_F(TypedSpinEditTest, AnythingElseBringsTheShownValueBack) {
    struct Case {
        const char* typed;
        bool allow;
        std::vector<std::string> log;
    };
    // In every row Enter ends with 42 shown again; only the valid 60 reaches OnChanging, where it
    // is vetoed, and the other rows produce no event at all.
    const Case cases[] = {
        {"", true, {}},    {"abc", true, {}},
        {"1:5", true, {}}, {"1.5", true, {}},              // whole numbers unless a parser says otherwise
        {"-3", true, {}},  {"60", false, {"Changing 60"}}, // refused by OnChanging
    };
    for (const Case& c : cases) {
        allowChange = c.allow;
        log.clear();
        Type(QString::fromUtf8(c.typed));
        Key(Qt::Key_Enter);
        EXPECT_EQ(edit->Value(), 42) << c.typed;
        EXPECT_EQ(edit->text(), QStringLiteral("42")) << c.typed;
        EXPECT_EQ(log, c.log) << c.typed;
    }
}

TEST_F(TypedSpinEditTest, ATypedValueIsLimitedLikeAStep) {
    Type(QStringLiteral("500"));
    Key(Qt::Key_Return);
    // 500 is above the maximum of 100 and is limited to it before OnChanging is asked, just as a
    // step would be.
    EXPECT_EQ(edit->Value(), 100);
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 100", "Change 100"}));
}

TEST_F(TypedSpinEditTest, LeavingTheEditAppliesButAPopupDoesNot) {
    Type(QStringLiteral("7"));
    // A focus loss caused by a popup leaves the typed "7" pending: the value stays 42 and the text
    // stays "7".
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(edit, &popup);
    EXPECT_EQ(edit->Value(), 42);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    // An ordinary focus loss applies the pending text as if Enter had been pressed.
    EXPECT_EQ(edit->Value(), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 7", "Change 7"}));
}

TEST_F(TypedSpinEditTest, AnArrowStepsFromAPendingTypedValue) {
    Type(QStringLiteral("57"));
    // The arrow first applies the typed 57, which is logged as its own change, and then steps once
    // from it to 58.
    edit->UpClick();
    EXPECT_EQ(edit->Value(), 58);
    EXPECT_EQ(edit->text(), QStringLiteral("58"));
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 57", "Change 57", "Changing 58", "Change 58"}));
    // A text that is no value is dropped and the step starts from the value shown before.
    log.clear();
    Type(QStringLiteral("x"));
    // The value was 58 before "x" was typed, so Down gives 57.
    Key(Qt::Key_Down);
    EXPECT_EQ(edit->Value(), 57);
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 57", "Change 57"}));
}

TEST_F(TypedSpinEditTest, EscapeRestoresAndAnUntouchedTextChangesNothing) {
    Type(QStringLiteral("9"));
    // Escape throws away the typed "9" and puts back the text of the current value.
    Key(Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    // Enter over the shown text is refused and passed on, as without typing.
    Key(Qt::Key_Return);
    EXPECT_EQ(edit->beeps, 1);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    // Neither the refused Enter nor the following focus out reports a change, since the text
    // matches the value.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(edit->Value(), 42);
}

TEST_F(TypedSpinEditTest, AParserReadsItsOwnFormatAndTheFormatShowsTheResult) {
    edit->SetOnTextFormat([](QObject*, int value, QString& text) {
        // Shows tenths: 35 is shown as "3" "." "5", that is "3.5".
        text = QString::asprintf("%d.%d", value / 10, value % 10);
    });
    EXPECT_FALSE(edit->isReadOnly()); // typing keeps the formatted edit editable
    std::vector<QString> parsed;
    edit->SetTypedEntry(true, [&](QObject* sender, const QString& text, int& value) {
        EXPECT_EQ(sender, edit);
        parsed.push_back(text);
        bool ok = false;
        // For "3.5": 3.5 * 10 + 0.5 = 35.5, truncated to 35; the return value says whether the
        // text could be read at all.
        value = static_cast<int>(text.toDouble(&ok) * 10 + 0.5);
        return ok;
    });
    log.clear();
    Type(QStringLiteral("3.5"));
    Key(Qt::Key_Return);
    // The parser receives the raw typed text, once per Enter.
    EXPECT_EQ(parsed, (std::vector<QString>{QStringLiteral("3.5")}));
    EXPECT_EQ(edit->Value(), 35);
    // The typed text read the same as the new value's: the change is still reported.
    EXPECT_EQ(log, (std::vector<std::string>{"Changing 35", "Change 3.5"}));

    edit->SetTypedEntry(false);
    // Turning typed entry off leaves a formatted edit read-only again.
    EXPECT_TRUE(edit->isReadOnly());
}

TEST_F(SpinEditTest, EnteringSelectsAllWithAutoSelect) {
    edit->SetValue(1234);
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    // Focus in with auto-select on selects the whole text.
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1234"));
    edit->deselect();
    edit->SetAutoSelect(false);
    // With auto-select off the same focus in leaves nothing selected.
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->selectedText(), QString());
}

TEST_F(SpinEditTest, HeightIsRaisedToTheMinimumAndTheButtonFillsTheRightEdge) {
    const int minHeight = edit->MinHeight();
    const int font = QFontMetrics(edit->font()).height();
    const int sys = QFontMetrics(QApplication::font()).height();
    // The minimum height is the font height plus a quarter of the smaller of the font and
    // application font heights, plus 6; with both at 16, that is 16 + 4 + 4 + 2 = 26.
    EXPECT_EQ(minHeight, font + std::min(font, sys) / 4 + 4 + 2);
    // A height below the minimum is raised to it.
    edit->resize(80, 5);
    EXPECT_EQ(edit->height(), minHeight);

    edit->resize(80, minHeight + 10);
    // The 15 pixel wide button sits 2 pixels in from the right, top and bottom edges; at width 80
    // it starts at x = 63.
    EXPECT_EQ(edit->Button()->geometry(), QRect(80 - 15 - 2, 2, 15, minHeight + 10 - 4));
    // The right text margin keeps typed text clear of the button.
    EXPECT_EQ(edit->textMargins().right(), 15 + 2);
    EXPECT_EQ(edit->Button()->cursor().shape(), Qt::ArrowCursor);
}

// A size given before the edit is shown is raised when it is shown, and the button follows.
TEST_F(SpinEditTest, ButtonFollowsAHeightRaisedAtShowing) {
    // The edit has no parent at construction; holder becomes its parent and so owns it, and holder
    // itself is freed by the unique_ptr.
    auto* hidden = new TQelSpinEdit();
    std::unique_ptr<QWidget> holder(new QWidget);
    hidden->setParent(holder.get());
    QFont f = hidden->font();
    f.setPixelSize(30);
    hidden->setFont(f);
    hidden->setGeometry(0, 0, 40, 24);
    holder->show();
    // A 30 pixel font needs more than 24 pixels, so the raise on showing can be seen.
    ASSERT_GT(hidden->MinHeight(), 24);
    EXPECT_EQ(hidden->height(), hidden->MinHeight());
    EXPECT_EQ(hidden->Button()->geometry(), QRect(40 - 15 - 2, 2, 15, hidden->MinHeight() - 4));
}

TEST_F(SpinEditTest, NoFrameIsDrawnBeforeASkinIsApplied) {
    // A skin is needed before the border colour takes effect, so the corner pixel must differ from
    // the colour set.
    edit->SetBorderColor(0xFF0000FF);
    const QImage img = edit->grab().toImage();
    EXPECT_NE(img.pixel(0, 0), 0xFF0000FFu);
}

// --- the arrow pair ---------------------------------------------------------------------------

class SpinButtonTest : public SpinEditTest {
protected:
    void SetUp() override {
        SpinEditTest::SetUp();
        // Ensures at least 30 pixels of height so both halves have room.
        edit->resize(80, std::max(edit->MinHeight(), 30));
        button = edit->Button();
        log.clear();
    }
    // Centres of the two halves, used as press, hover and paint probe points.
    QPoint Up() const { return button->UpRect().center(); }
    QPoint Down() const { return button->DownRect().center(); }

    TQelSpinButton* button = nullptr;
};

TEST_F(SpinButtonTest, SplitsIntoUpperAndLowerHalves) {
    const int h = button->height();
    // With h = 30, the upper half is 16 pixels high and the lower half starts at y = 16 and is 14
    // high; for an odd h the extra pixel goes to the upper half.
    EXPECT_EQ(button->UpRect(), QRect(0, 0, 15, h / 2 + 1));
    EXPECT_EQ(button->DownRect(), QRect(0, h / 2 + 1, 15, h - h / 2 - 1));
    Hover(button, QPoint(15, h / 2 + 1)); // the shared edge belongs to the upper arrow
    EXPECT_EQ(button->HotPart(), TQelSpinButton::kUp);
    Hover(button, QPoint(15, h));
    EXPECT_EQ(button->HotPart(), TQelSpinButton::kDown);
    // The test expects a point at x = 16 to be outside both arrows.
    Hover(button, QPoint(16, 2));
    EXPECT_EQ(button->HotPart(), TQelSpinButton::kNone);
}

TEST_F(SpinButtonTest, HeldArrowStepsAtOnceAfter400ThenEvery100) {
    // The press steps once at once and arms the repeat timer with the 400 ms first delay.
    Press(button, Up());
    EXPECT_EQ(edit->Value(), 1);
    EXPECT_TRUE(button->RepeatTimer().isActive());
    EXPECT_EQ(button->RepeatTimer().interval(), 400);

    std::vector<int> values, intervals;
    for (int i = 0; i < 3; ++i) {
        // RepeatTick is called directly, so the test does not wait on real time; each tick steps
        // once and the interval switches to 100.
        button->RepeatTick();
        values.push_back(edit->Value());
        intervals.push_back(button->RepeatTimer().interval());
        EXPECT_TRUE(button->RepeatTimer().isActive());
    }
    EXPECT_EQ(values, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(intervals, (std::vector<int>{100, 100, 100}));

    Release(button, Up());
    EXPECT_FALSE(button->RepeatTimer().isActive());
    EXPECT_FALSE(button->Pressed());

    // A new press starts over at 400 ms.
    Press(button, Down());
    // Value was 4; the fresh press steps down once at once, to 3.
    EXPECT_EQ(edit->Value(), 3);
    EXPECT_EQ(button->RepeatTimer().interval(), 400);
    Release(button, Down());
}

TEST_F(SpinButtonTest, AHoldOfASecondSpeedsUpOnlyWithAFactor) {
    struct Case {
        int factor;
        std::vector<int> values;
    };
    // Ticks at 400, 500, ... 1100 ms of the hold; the one at 1000 ms is the first fast step.
    for (const Case& c : {Case{1, {2, 3, 4, 5, 6, 7, 8, 9}}, Case{10, {2, 3, 4, 5, 6, 7, 17, 27}}}) {
        button->SetSpeedUpFactor(c.factor);
        edit->SetValue(0);
        Press(button, Up());
        std::vector<int> values;
        for (int i = 0; i < 8; ++i) {
            button->RepeatTick();
            values.push_back(edit->Value());
        }
        EXPECT_EQ(values, c.values) << c.factor;
        Release(button, Up());
        // A new hold starts slow again.
        Press(button, Down());
        button->RepeatTick();
        // A fresh hold steps by 1 on the press and by 1 on the first tick, so the value ends 2
        // below: 7 for factor 1, 25 for factor 10.
        EXPECT_EQ(edit->Value(), c.values.back() - 2) << c.factor;
        Release(button, Down());
    }
}

TEST_F(SpinButtonTest, TheTimerItselfDrivesTheRepeat) {
    Press(button, Up());
    // Whatever the clock, each timeout is one step.
    for (int i = 0; i < 4; ++i)
        QMetaObject::invokeMethod(const_cast<QTimer*>(&button->RepeatTimer()), "timeout",
                                  Qt::DirectConnection);
    // One step from the press plus four from the timeouts gives 5.
    EXPECT_EQ(edit->Value(), 5);
    EXPECT_EQ(button->RepeatTimer().interval(), 100);
    Release(button, Up());
}

TEST_F(SpinButtonTest, MovingOffTheArrowStopsTheRepeat) {
    struct Case {
        const char* name;
        QPoint to;
    };
    // Dragging onto the other arrow and dragging out of the button both stop the repeat.
    for (const Case c : {Case{"other arrow", Down()}, Case{"outside", QPoint(-5, -5)}}) {
        edit->SetValue(0);
        Press(button, Up());
        button->RepeatTick();
        Drag(button, c.to);
        EXPECT_FALSE(button->RepeatTimer().isActive()) << c.name;
        // One step from the press and one from the tick; the drag adds none.
        EXPECT_EQ(edit->Value(), 2) << c.name;
        Release(button, c.to);
    }
}

TEST_F(SpinButtonTest, LeavingStopsTheRepeatAndClearsTheHotArrow) {
    Press(button, Down());
    QEvent leave(QEvent::Leave);
    // A Leave event sent straight to the button, without any real pointer movement.
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->RepeatTimer().isActive());
    EXPECT_EQ(button->HotPart(), TQelSpinButton::kNone);
}

TEST_F(SpinButtonTest, OtherButtonsDoNothing) {
    // A right-button press neither steps, arms the timer nor marks the button as pressed.
    Press(button, Up(), Qt::RightButton);
    EXPECT_EQ(edit->Value(), 0);
    EXPECT_FALSE(button->RepeatTimer().isActive());
    EXPECT_FALSE(button->Pressed());
}

TEST_F(SpinButtonTest, PaintsCellsForNormalHotPressedAndDisabled) {
    // Columns: state; rows: up and down arrow. Each cell 9 x 5 with its own colour.
    const auto colour = [](int column, int row) { return qRgb(40 * column + 10, row ? 200 : 100, 7); };
    // The image holds four columns of states by two rows of arrows, each cell 9 by 5 pixels.
    button->SetArrowImage(Cells(4, 2, 9, 5, [&](int c, int r, int, int) { return colour(c, r); }));
    const auto at = [&](const QPoint& p) { return Painted(*button).pixel(p); };
    EXPECT_EQ(at(Up()), colour(0, 0));
    EXPECT_EQ(at(Down()), colour(0, 1));
    Hover(button, Up());
    EXPECT_EQ(at(Up()), colour(1, 0));
    // Hovering lights only the arrow under the pointer; the other stays in its normal cell.
    EXPECT_EQ(at(Down()), colour(0, 1));
    Press(button, Up());
    EXPECT_EQ(at(Up()), colour(2, 0));
    Release(button, Up());
    // After release the pointer is still over the up arrow, so it shows the hot cell rather than
    // the normal one.
    EXPECT_EQ(at(Up()), colour(1, 0));
    edit->setEnabled(false);
    // Disabling the edit turns both arrows to the disabled column.
    EXPECT_EQ(at(Up()), colour(3, 0));
    EXPECT_EQ(at(Down()), colour(3, 1));

    // Each cell is drawn unscaled, centred in its half.
    edit->setEnabled(true);
    // Moves the pointer off both arrows so the up arrow is painted in its normal state.
    Hover(button, QPoint(40, 40));
    const QImage img = Painted(*button);
    const QRect up = button->UpRect();
    // For a 15 by 16 upper half: left = (15 - 9) / 2 = 3 and top = (16 - 5) / 2 = 5.
    const int left = (up.width() - 9) / 2, top = (up.height() - 5) / 2;
    // The pixels just left and right of the cell stay transparent, which shows the cell is drawn
    // at 9 pixels wide and not stretched.
    EXPECT_EQ(qAlpha(img.pixel(left - 1, top + 2)), 0);
    EXPECT_EQ(img.pixel(left, top), colour(0, 0));
    EXPECT_EQ(img.pixel(left + 8, top + 4), colour(0, 0));
    EXPECT_EQ(qAlpha(img.pixel(left + 9, top + 2)), 0);
}

TEST_F(SpinButtonTest, WithoutImageTheHalvesAreBlueAndCyan) {
    const QImage img = Painted(*button);
    // Opaque blue for the upper half and opaque cyan for the lower one.
    EXPECT_EQ(img.pixel(Up()), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(Down()), 0xFF00FFFFu);
}

} // namespace

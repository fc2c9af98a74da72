/*
 * Shows modal message, input, file, folder and locate dialogs with Qt and opens documents through
 * the desktop. The public functions pack their arguments into a TDialogRequest, and Ask turns it
 * into a TDialogAnswer: from the responder if one is set, otherwise from a Qt dialog, or as a
 * cancelled answer when the program stops or has no display. Callers write their output parameters
 * only after an accepted answer. The responder is the one piece of shared state and has its own
 * mutex. Apart from ShowFatalMessage nothing here changes threads, so real dialogs must be
 * requested on the main thread, as Qt widgets demand.
 */
#include "platform/ui/uUiDialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <mutex>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

// B indexes the table without a range check, so the entries must stay in the order of TMsgDlgBtn,
// as must those in AddButton. A new button needs an entry in both.
TModalResult ModalResultOf(TMsgDlgBtn B) {
    static const TModalResult results[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                           mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrHelp,  mrClose};
    return results[size_t(B)];
}

// Splits at the bars and reads the fields in pairs of description and masks: "Audio|*.wav;
// *.mp3|Any|*.*" gives Audio with two masks and Any with one.
std::vector<TFileFilter> ParseFileFilter(const std::string& Filter) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t bar; (bar = Filter.find('|', from)) != std::string::npos; from = bar + 1)
        fields.push_back(Filter.substr(from, bar - from));
    // The rest after the last bar is added even when empty, so n bars give n + 1 fields and the
    // list is never empty.
    fields.push_back(Filter.substr(from));
    auto trim = [](std::string s) {
        size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    auto masks = [&](const std::string& s) {
        std::vector<std::string> out;
        size_t f = 0;
        // No loop condition: the last mask has no semicolon after it and must still be stored
        // before the break. Blank masks are dropped, so "*.wav;;*.mp3" gives two.
        for (size_t semi;; f = semi + 1) {
            semi = s.find(';', f);
            std::string m = trim(s.substr(f, semi == std::string::npos ? std::string::npos : semi - f));
            if (!m.empty()) out.push_back(m);
            if (semi == std::string::npos) break;
        }
        return out;
    };
    std::vector<TFileFilter> out;
    for (size_t i = 0; i < fields.size(); i += 2) {
        std::string desc = trim(fields[i]);
        // A field without its mask field is a mask list of its own.
        std::vector<std::string> m = masks(i + 1 < fields.size() ? fields[i + 1] : fields[i]);
        // Drops entries without a mask, such as the empty field after the last bar of
        // "Audio|*.wav|". It also protects the next line: a blank field with no partner ends here,
        // so an empty desc further down means that fields[i + 1] exists.
        if (m.empty()) continue;
        if (desc.empty()) desc = trim(fields[i + 1]); // "| *.wav": the masks describe themselves
        out.push_back({desc, m});
    }
    return out;
}

namespace {

// Guards Responder only while it is copied or replaced; it is not held during a call to the
// responder.
std::mutex ResponderGuard;
TDialogResponder Responder;

// Rewrites the filter in Qt's form: "Audio|*.wav;*.mp3|Any|*.*" becomes "Audio (*.wav *.mp3);;Any
// (*.*)".
QString QtFilterOf(const std::string& Filter) {
    QStringList parts;
    for (const auto& f : ParseFileFilter(Filter)) {
        QStringList masks;
        for (const auto& m : f.Masks)
            masks << ToQString(m);
        parts << ToQString(f.Description) + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                     QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

// May return nullptr when there is neither a main form nor an active window; Qt then shows the
// dialog as a top-level window without an owner.
QWidget* DialogParent() {
    if (TForm* f = UiApplication::MainForm()) return NativeWindowOf(*f);
    return QApplication::activeWindow();
}

QMessageBox::Icon IconOf(TMsgDlgType T) {
    switch (T) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// The box owns the returned button, so the pointer is valid only as long as Box lives.
QAbstractButton* AddButton(QMessageBox& Box, TMsgDlgBtn B) {
    static const QMessageBox::StandardButton standard[] = {
        QMessageBox::Yes,     QMessageBox::No,       QMessageBox::Ok,     QMessageBox::Cancel,
        QMessageBox::Abort,   QMessageBox::Retry,    QMessageBox::Ignore, QMessageBox::NoButton,
        QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help,   QMessageBox::Close};
    // QMessageBox has no standard "All" button, so this case is handled before the lookup; the
    // NoButton entry only keeps the later entries at their index.
    if (B == TMsgDlgBtn::mbAll) return Box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole);
    return Box.addButton(standard[size_t(B)]);
}

// The title is fixed and R.Caption is not used. Buttons are added in enum order, whatever order
// the caller combined them in.
TDialogAnswer ShowMessageBox(const TDialogRequest& R) {
    QMessageBox box(IconOf(R.Type), QStringLiteral("Tarvo"), ToQString(R.Text), QMessageBox::NoButton,
                    DialogParent());
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
    // The loop ends at mbClose, so a button value placed after it would not be shown.
    for (int32_t b = 0; b <= int32_t(TMsgDlgBtn::mbClose); ++b) {
        if (!(R.Buttons & ButtonBit(TMsgDlgBtn(b)))) continue;
        QAbstractButton* qb = AddButton(box, TMsgDlgBtn(b));
        buttons.push_back({qb, TMsgDlgBtn(b)});
        // DefaultButton is a button's enum number, not its bit. A number that matches no shown
        // button leaves the choice of default to QMessageBox.
        if (b == R.DefaultButton)
            if (auto* pb = qobject_cast<QPushButton*>(qb)) box.setDefaultButton(pb);
    }
    // Declared after the box it refers to, so it is destroyed first and its callback cannot
    // outlive the box. The other dialogs keep the same order.
    TModalStopWatch stop([&box] { box.reject(); });
    box.exec();
    TDialogAnswer a;
    // If no listed button was clicked, nothing matches and Result keeps its initial value.
    for (auto& [qb, b] : buttons)
        if (qb == box.clickedButton()) a.Result = ModalResultOf(b);
    return a;
}

TDialogAnswer ShowInputBox(const TDialogRequest& R) {
    QInputDialog dlg(DialogParent());
    dlg.setWindowTitle(ToQString(R.Caption));
    dlg.setLabelText(ToQString(R.Text));
    dlg.setTextValue(ToQString(R.Value));
    dlg.setTextEchoMode(R.Masked ? QLineEdit::Password : QLineEdit::Normal);
    TDialogAnswer a;
    TModalStopWatch stop([&dlg] { dlg.reject(); });
    // On cancel the typed text is dropped; the answer goes back as it was constructed.
    if (dlg.exec() == QDialog::Accepted) {
        a.Result = mrOk;
        a.Value = FromQString(dlg.textValue());
    }
    return a;
}

// Serves three kinds: SelectFolder, SaveFile and, in the last branch, opening one or several
// existing files.
TDialogAnswer ShowFilePanel(const TDialogRequest& R) {
    QFileDialog dlg(DialogParent(), ToQString(R.Caption), ToQString(R.Folder), QtFilterOf(R.Filter));
    if (R.Kind == TDialogKind::SelectFolder) {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
    } else if (R.Kind == TDialogKind::SaveFile) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setDefaultSuffix(ToQString(R.DefaultExt));
    } else
        dlg.setFileMode(R.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!R.FileName.empty()) dlg.selectFile(ToQString(R.FileName));
    TDialogAnswer a;
    TModalStopWatch stop([&dlg] { dlg.reject(); });
    // The check for an empty selection also guarantees that a.Files.front() exists for the folder
    // case below.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return a;
    a.Result = mrOk;
    for (const QString& f : dlg.selectedFiles())
        a.Files.push_back(FromQString(f));
    // FolderChooser reads Folder, while OpenPanel and SavePanel read Files, so a responder has to
    // fill the field that fits the kind.
    if (R.Kind == TDialogKind::SelectFolder) a.Folder = a.Files.front();
    return a;
}

TDialogAnswer ShowLocatePrompt(const TDialogRequest& R) {
    QDialog dlg(DialogParent(), Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dlg.setWindowTitle(ToQString(Translate("caption_locate_file")));
    auto* grid = new QGridLayout();
    int row = 0;
    // The first entry spells out std::pair to fix the element type; the bare braces after it take
    // that type. The strings are passed by pointer and not copied.
    for (auto [label, text] : {std::pair{"patch", &R.Patch}, {"file", &R.FileName}, {"path", &R.Folder}}) {
        grid->addWidget(new QLabel(ToQString(Translate(label))), row, 0);
        auto* value = new QLabel(ToQString(*text));
        value->setMinimumWidth(500);
        // Lets the user select and copy the value, for example to search for the file elsewhere.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row++, 1);
    }
    auto* buttons = new QHBoxLayout();
    for (auto [key, result] : {std::pair{"cmd_locate_folder", mrLocateFolder},
                               {"cmd_locate_file", mrLocateFile},
                               {"cmd_skip", mrLocateSkip},
                               {"cmd_skip_all", mrLocateSkipAll},
                               {"cmd_retry", mrLocateRetry}}) {
        auto* b = new QPushButton(ToQString(Translate(key)));
        // Push buttons in a QDialog are auto-default, so Enter would otherwise press one of them
        // without a deliberate choice.
        b->setAutoDefault(false);
        // A plain copy for the lambda, since some compilers refuse to capture a structured
        // binding.
        TModalResult r = result;
        // done(r) closes the dialog and makes exec() return r, which is how the choice reaches the
        // range test below.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, r] { dlg.done(r); });
        buttons->addWidget(b);
    }
    // Installing the layout on dlg hands over the nested layouts and their widgets, so the objects
    // created with new are freed with the dialog.
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    TDialogAnswer a;
    TModalStopWatch stop([&dlg] { dlg.reject(); });
    int r = dlg.exec(); // Escape, closing and a stop request reject: skip
    a.Result = r >= mrLocateFolder && r <= mrLocateFile ? r : mrLocateSkip;
    return a;
}

// The user's answer: the responder's, the real dialog's, or "cancelled"
// where no window can be answered.
TDialogAnswer Ask(const TDialogRequest& R) {
    // The responder is copied under the lock and called outside it. It may therefore open further
    // dialogs or call SetResponder without deadlocking, and a replacement from another thread does
    // not destroy it in mid-call.
    TDialogResponder responder;
    {
        std::lock_guard<std::mutex> g(ResponderGuard);
        responder = Responder;
    }
    if (responder) return responder(R);
    TDialogAnswer cancelled;
    // A locate request needs a locate code even when cancelled, so that the caller goes on by
    // skipping the file.
    if (R.Kind == TDialogKind::LocateFile) cancelled.Result = mrLocateSkip;
    // Comes after the responder, which can thus answer without the application being started here,
    // and before the dialogs, because Qt needs its application object before a widget is created.
    UiApplication::Initialize();
    // A stop was asked for: nobody is left to answer; the safe answer stands.
    if (UiApplication::ModalStopRequested()) {
        // Message requests carry no caption, so their text is logged instead.
        TraceLog("Dialog not shown, the program stops: " + (R.Caption.empty() ? R.Text : R.Caption), false);
        return cancelled;
    }
    if (UiApplication::IsHeadless()) {
        TraceToPanel("Dialog not shown without a display: " + (R.Caption.empty() ? R.Text : R.Caption), true,
                     tmTraceAndLog);
        return cancelled;
    }
    switch (R.Kind) {
    case TDialogKind::Message:
        return ShowMessageBox(R);
    case TDialogKind::Input:
        return ShowInputBox(R);
    case TDialogKind::LocateFile:
        return ShowLocatePrompt(R);
    default:
        return ShowFilePanel(R);
    }
}

// The name with "." and Ext appended when its file part has no extension.
std::string WithDefaultExt(const std::string& Name, const std::string& Ext) {
    // Ext is given without its dot. Only the part after the last slash is searched, so
    // "/my.songs/take" with "wav" becomes "/my.songs/take.wav" despite the dot in the folder,
    // while "take.mp3" stays as it is.
    if (Ext.empty() || Name.empty()) return Name;
    size_t slash = Name.find_last_of('/');
    std::string file = slash == std::string::npos ? Name : Name.substr(slash + 1);
    return file.find('.') == std::string::npos ? Name + "." + Ext : Name;
}

} // namespace

namespace UiDialogs {

// An empty function removes the responder and brings the real dialogs back.
void SetResponder(TDialogResponder R) {
    std::lock_guard<std::mutex> g(ResponderGuard);
    Responder = std::move(R);
}

// Buttons of 0 is replaced by mbOKOnly, so the box is never requested without a button.
TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons,
                        int32_t DefaultButton) {
    return Ask({.Kind = TDialogKind::Message,
                .Text = Text,
                .Type = Type,
                .Buttons = Buttons ? Buttons : mbOKOnly,
                .DefaultButton = DefaultButton})
        .Result;
}

void ShowMessage(const std::string& Text) {
    MessageDlg(Text, TMsgDlgType::mtCustom, mbOKOnly, int32_t(TMsgDlgBtn::mbOK));
}

// Value is both the initial text and the result; it is left unchanged when the user cancels.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value, bool Masked) {
    TDialogAnswer a = Ask(
        {.Kind = TDialogKind::Input, .Caption = Caption, .Text = Prompt, .Value = Value, .Masked = Masked});
    if (a.Result != mrOk) return false;
    Value = a.Value;
    return true;
}

bool OpenPanel(const std::string& Caption, const std::string& Folder, const std::string& FileName,
               const std::string& Filter, bool MultiSelect, std::vector<std::string>& Files) {
    TDialogAnswer a = Ask({.Kind = TDialogKind::OpenFile,
                           .Caption = Caption,
                           .FileName = FileName,
                           .Folder = Folder,
                           .Filter = Filter,
                           .MultiSelect = MultiSelect});
    if (a.Result != mrOk || a.Files.empty()) return false;
    // Enforces the single choice for a responder's answer too, which the dialog's file mode does
    // not restrict.
    if (!MultiSelect) a.Files.resize(1);
    // Replaces the caller's list rather than appending to it; a cancelled panel leaves the list
    // untouched.
    Files = std::move(a.Files);
    return true;
}

bool SavePanel(const std::string& Caption, const std::string& Folder, const std::string& Filter,
               const std::string& DefaultExt, std::string& FileName) {
    TDialogAnswer a = Ask({.Kind = TDialogKind::SaveFile,
                           .Caption = Caption,
                           .FileName = FileName,
                           .Folder = Folder,
                           .Filter = Filter,
                           .DefaultExt = DefaultExt});
    if (a.Result != mrOk || a.Files.empty() || a.Files.front().empty()) return false;
    // Qt's default suffix covers the real dialog only; this also completes a name from a
    // responder. A name that already has its suffix passes unchanged.
    FileName = WithDefaultExt(a.Files.front(), DefaultExt);
    return true;
}

// Root is only the folder the dialog starts in; the choice is not checked against it.
bool FolderChooser(const std::string& Caption, const std::string& Root, std::string& Folder) {
    TDialogAnswer a = Ask({.Kind = TDialogKind::SelectFolder, .Caption = Caption, .Folder = Root});
    if (a.Result != mrOk || a.Folder.empty()) return false;
    Folder = a.Folder;
    return true;
}

TModalResult LocateFilePrompt(const std::string& Patch, const std::string& FileName,
                              const std::string& Folder) {
    TModalResult m =
        Ask({.Kind = TDialogKind::LocateFile, .FileName = FileName, .Folder = Folder, .Patch = Patch}).Result;
    // Ask returns a responder's result unchecked, so a code outside the locate range is turned
    // into skip here as well.
    return m >= mrLocateFolder && m <= mrLocateFile ? m : mrLocateSkip;
}

// Callable from a worker thread: the box is shown on the main thread while the caller waits. The
// caller must not hold a lock the main thread needs.
void ShowFatalMessage(const std::string& Text) {
    std::string text = LineBreakMarkersToLF(Text);
    auto show = [text] { MessageDlg(text, TMsgDlgType::mtInformation, mbOKOnly, int32_t(TMsgDlgBtn::mbOK)); };
    // Before the application exists only the main thread may create it.
    if (!UiApplication::Exists() && !IsMainThread()) return;
    RunOnMainThreadAndWait(show);
}

// Does not go through Ask: a responder gets the path in Text, even an empty one, and only mrOk
// counts as opened.
bool OpenDocument(const std::string& PathOrUrl) {
    TDialogResponder responder;
    {
        std::lock_guard<std::mutex> g(ResponderGuard);
        responder = Responder;
    }
    if (responder) return responder({.Kind = TDialogKind::OpenDocument, .Text = PathOrUrl}).Result == mrOk;
    if (PathOrUrl.empty()) return false;
    UiApplication::Initialize();
    // AssumeLocalFile makes a bare name such as "notes.txt" a file in the current directory, even
    // if it does not exist, instead of a guessed web address.
    QUrl url = QUrl::fromUserInput(ToQString(PathOrUrl), QDir::currentPath(), QUrl::AssumeLocalFile);
    // True means that the desktop accepted the request, not that the document was displayed.
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace UiDialogs

} // namespace tarvo

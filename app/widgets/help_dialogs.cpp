#include "app/widgets/help_dialogs.h"

#include "app/common/async.h"
#include "app/config/build_config.h"
#include "app/services/feedback_service.h"
#include "app/services/update_service.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace vantrel {

namespace {

const QColor kQuietAction(255, 255, 255, 200);
const QString kSendFailed = QStringLiteral("Erreur lors de l'envoi.");
const QString kDownloadFailed =
    QStringLiteral("Le téléchargement a échoué. Réessayez ou vérifiez votre connexion.");
constexpr int kSent = 1;

QLabel* dialogTitle(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(LabelLook::OwnSheet, text, 19, Qt::white, 700, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

QLabel* errorLine(const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(LabelLook::OwnSheet, QString(), 12, QColor(palette::kErrorText), 500, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// What FeedbackService joins to every message: StorageService's diagnostic report (the system's version,
// the user's name, the application's folders and the tail of the storage log).
QLabel* diagnosticNote(const QString& objectName, QWidget* parent) {
    auto* label =
        makeLabel(LabelLook::OwnSheet,
                  QStringLiteral("Un rapport de diagnostic est joint à l'envoi : version du système, "
                                 "nom d'utilisateur, dossiers de Vantrel et journal de son stockage."),
                  12, palette::white(0.55), 400, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// A text area `lines` lines high, in the card's field look.
QPlainTextEdit* textArea(const QString& hint, int lines, const QColor& accent, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    edit->setStyleSheet(theme::fieldStyle(accent));
    QFont font = edit->font();
    font.setPixelSize(14);
    edit->setFont(font);
    edit->setFixedHeight(QFontMetrics(font).lineSpacing() * lines + 22);
    return edit;
}

QLineEdit* lineField(const QString& hint, const QColor& accent, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setFixedHeight(40);
    edit->setStyleSheet(theme::fieldStyle(accent));
    return edit;
}

// A sheet that works inside itself (a download, a send): while it works a click beside the card or
// Escape leaves it open, so its outcome has somewhere to show. The end of its screen still closes it.
class WorkingSheet : public SheetDialog {
public:
    WorkingSheet(QWidget* context, bool dismissible, int cardWidth)
        : SheetDialog(context, dismissible, cardWidth), _context(context) {}

    void reject() override {
        if (_working && _context) return;
        SheetDialog::reject();
    }

protected:
    bool _working = false;

private:
    QPointer<QWidget> _context;
};

// --- Update ---

class UpdateDialog final : public WorkingSheet {
public:
    UpdateDialog(QWidget* context, UpdateInfo info, UpdateDialogOptions options)
        : WorkingSheet(context, !(options.applyMandatory && info.mandatory), options.contentWidth + 48),
          _info(std::move(info)),
          _options(std::move(options)) {
        setObjectName(QStringLiteral("updateDialog"));
        setWindowTitle(QStringLiteral("Mise à jour"));
        QFrame* c = card();
        body()->addWidget(dialogTitle(QStringLiteral("Nouvelle version ") + _info.latest_version,
                                      QStringLiteral("updateTitle"), c));
        auto* current =
            makeLabel(LabelLook::OwnSheet,
                      QStringLiteral("Version actuelle : ") + QString::fromUtf8(config::kAppVersionText), 13,
                      palette::white(0.6), 400, c);
        current->setObjectName(QStringLiteral("updateCurrentVersion"));
        body()->addWidget(current);

        auto* changes = new QFrame(c);
        changes->setObjectName(QStringLiteral("updateChangelog"));
        auto* list = new QVBoxLayout(changes);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(6);
        list->addWidget(
            makeLabel(LabelLook::OwnSheet, QStringLiteral("Nouveautés :"), 14, Qt::white, 600, changes));
        if (_info.changelog.isEmpty()) {
            list->addWidget(makeLabel(LabelLook::OwnSheet, QStringLiteral("Aucune note fournie."), 13,
                                      palette::white(0.6), 400, changes));
        }
        for (const QString& line : _info.changelog) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* dot = makeLabel(LabelLook::OwnSheet, QStringLiteral("•"), 13,
                                  theme::readableAccent(_options.accent), 700, changes);
            auto* text = makeLabel(LabelLook::OwnSheet, line, 13, palette::white(0.85), 400, changes);
            text->setWordWrap(true);
            row->addWidget(dot, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            list->addLayout(row);
        }
        body()->addWidget(changes);

        _progress = new QProgressBar(c);
        _progress->setObjectName(QStringLiteral("updateProgress"));
        _progress->setTextVisible(false);
        _progress->setFixedHeight(6);
        _progress->setStyleSheet(theme::progressBarStyle(_options.accent));
        _progress->hide();
        body()->addWidget(_progress);
        _progressText = makeLabel(LabelLook::OwnSheet, QString(), 12, palette::white(0.7), 400, c);
        _progressText->setObjectName(QStringLiteral("updateProgressText"));
        _progressText->hide();
        body()->addWidget(_progressText);
        _error = errorLine(QStringLiteral("updateError"), c);
        body()->addWidget(_error);

        _quit = addButton(QStringLiteral("Quitter Vantrel"), false, QColor(palette::kErrorText));
        _quit->setObjectName(QStringLiteral("updateQuit"));
        _quit->hide();
        connect(_quit, &QPushButton::clicked, this, [this] {
            const auto quit = _options.quitApplication;
            done(QDialog::Rejected);
            if (quit) quit();
        });
        _later = addAction(QStringLiteral("Plus tard"), QDialog::Rejected, false, kQuietAction);
        _later->setObjectName(QStringLiteral("updateLater"));
        // While it downloads the dialog offers nothing else, so there is always a way out of a download
        // that does not move.
        _cancel = addButton(QStringLiteral("Annuler"), false, kQuietAction);
        _cancel->setObjectName(QStringLiteral("updateCancel"));
        connect(_cancel, &QPushButton::clicked, this, [this] { _cancellation.cancel(); });
        _install = addButton(QStringLiteral("Télécharger et installer"), true, _options.accent);
        _install->setObjectName(QStringLiteral("updateInstall"));
        connect(_install, &QPushButton::clicked, this, [this] { fireAndForget(_download(), "[Update]"); });
        _refreshActions();
    }

private:
    bool _canPutOff() const { return !(_options.applyMandatory && _info.mandatory); }

    void _refreshActions() {
        _later->setVisible(!_working && _canPutOff());
        _cancel->setVisible(_working);
        _quit->setVisible(!_working && !_canPutOff() && _failedOnce && _options.quitApplication);
        _install->setEnabled(!_working);
        _install->setText(_working ? QStringLiteral("Téléchargement...")
                                   : QStringLiteral("Télécharger et installer"));
    }

    void _showProgress(std::optional<double> fraction) {
        _progress->show();
        _progressText->show();
        if (fraction) {
            _progress->setRange(0, 1000);
            _progress->setValue(int(std::lround(*fraction * 1000)));
            _progressText->setText(QStringLiteral("Téléchargement... ") +
                                   QString::number(std::lround(*fraction * 100)) + QStringLiteral("%"));
        } else {
            _progress->setRange(0, 0);  // no length announced: the bar only says it works
            _progressText->setText(QStringLiteral("Téléchargement..."));
        }
    }

    QCoro::Task<> _download() {
        QPointer<UpdateDialog> self(this);
        if (_working) co_return;
        _working = true;
        _cancellation = DownloadCancellation();
        _error->hide();
        _showProgress(std::nullopt);
        _refreshActions();
        QString failure;
        bool cancelled = false;
        try {
            auto onProgress = [self](std::optional<double> fraction) {
                if (self) self->_showProgress(fraction);
            };
            co_await UpdateService::downloadAndRunInstaller(_info.download_url, _info.sha256,
                                                            std::move(onProgress), _cancellation);
        } catch (const UpdateDownloadError& e) {
            // Retrying cannot change a refused address, a wrong digest or a missing platform: say which.
            // A line too slow says so, and when a retry may help; a transfer failure's own text is the
            // platform's, so it gets ours.
            cancelled = e.kind() == UpdateDownloadError::Kind::Cancelled;
            failure = e.kind() == UpdateDownloadError::Kind::Transfer ? kDownloadFailed : e.message();
        } catch (const std::exception&) {
            failure = kDownloadFailed;
        }
        if (!self) co_return;
        _working = false;
        if (failure.isEmpty()) {
            done(QDialog::Accepted);
            co_return;
        }
        // A cancelled download counts as one that did not get through: a mandatory update then offers
        // to quit as well as to try again.
        _failedOnce = true;
        _progress->hide();
        _progressText->hide();
        _error->setText(failure);
        _error->setVisible(!cancelled);
        _refreshActions();
    }

    UpdateInfo _info;
    UpdateDialogOptions _options;
    bool _failedOnce = false;
    QProgressBar* _progress = nullptr;
    QLabel* _progressText = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _later = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _install = nullptr;
    QPushButton* _quit = nullptr;
    DownloadCancellation _cancellation;
};

// --- Feedback and the feedback question ---

// What both feedback dialogs share: a send that keeps the dialog until the service answered.
class SendingSheet : public WorkingSheet {
public:
    using WorkingSheet::WorkingSheet;

protected:
    void _setUpSend(QPushButton* send, QPushButton* cancel, QLabel* error) {
        _sendButton = send;
        _cancelButton = cancel;
        _errorLabel = error;
        connect(send, &QPushButton::clicked, this, [this] { fireAndForget(_send(), "[Feedback]"); });
    }
    // The request, or none when there is nothing to send (a blank message: the dialog asks for one).
    struct Outgoing {
        QString contact, message, type;
        std::optional<qint64> promptId;
    };
    virtual std::optional<Outgoing> _outgoing() const = 0;
    virtual void _setFieldsEnabled(bool enabled) = 0;

private:
    QCoro::Task<> _send() {
        QPointer<SendingSheet> self(this);
        if (_working) co_return;
        const std::optional<Outgoing> out = _outgoing();
        if (!out) {
            _errorLabel->setText(QStringLiteral("Écrivez votre message avant de l'envoyer."));
            _errorLabel->show();
            co_return;
        }
        _working = true;
        _errorLabel->hide();
        _setFieldsEnabled(false);
        _sendButton->setEnabled(false);
        _sendButton->setText(QStringLiteral("Envoi..."));
        _cancelButton->setEnabled(false);
        const bool ok =
            co_await FeedbackService::sendFeedback(out->contact, out->message, out->type, out->promptId);
        if (!self) co_return;
        _working = false;
        if (ok) {
            done(kSent);
            co_return;
        }
        const std::optional<QString> reason = FeedbackService::lastError();
        _errorLabel->setText(reason && !reason->trimmed().isEmpty() ? *reason : kSendFailed);
        _errorLabel->show();
        _setFieldsEnabled(true);
        _sendButton->setEnabled(true);
        _sendButton->setText(QStringLiteral("Envoyer"));
        _cancelButton->setEnabled(true);
    }

    QPushButton* _sendButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QLabel* _errorLabel = nullptr;
};

struct FeedbackKind {
    const char* type;
    const char* label;
    QRgb color;
};
constexpr FeedbackKind kFeedbackKinds[] = {
    {"idea", "Idée", 0xFFF59E0B},
    {"bug", "Bug", 0xFFEF4444},
    {"general", "Autre", 0xFF3B82F6},
};

class FeedbackDialog final : public SendingSheet {
public:
    FeedbackDialog(QWidget* context, const QColor& accent) : SendingSheet(context, true, 400 + 48) {
        setObjectName(QStringLiteral("feedbackDialog"));
        setWindowTitle(QStringLiteral("Envoyer un Feedback"));
        QFrame* c = card();
        body()->addWidget(
            dialogTitle(QStringLiteral("Envoyer un Feedback"), QStringLiteral("feedbackTitle"), c));
        body()->addWidget(makeLabel(LabelLook::OwnSheet, QStringLiteral("Type de retour :"), 13,
                                    palette::white(0.7), 500, c));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        _types = new QButtonGroup(this);
        _types->setExclusive(true);
        for (const FeedbackKind& kind : kFeedbackKinds) {
            auto* chip = new QPushButton(QString::fromUtf8(kind.label), c);
            chip->setObjectName(QStringLiteral("feedbackType_") + QLatin1String(kind.type));
            chip->setProperty("feedbackType", QString::fromLatin1(kind.type));
            chip->setCheckable(true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(theme::chipStyle(QColor::fromRgba(kind.color)));
            chip->setChecked(QLatin1String(kind.type) == QLatin1String("idea"));
            _types->addButton(chip);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        body()->addLayout(chips);
        _message = textArea(QStringLiteral("Votre message..."), 4, accent, c);
        _message->setObjectName(QStringLiteral("feedbackMessage"));
        body()->addWidget(_message);
        _contact = lineField(QStringLiteral("Email ou Discord (Optionnel)"), accent, c);
        _contact->setObjectName(QStringLiteral("feedbackContact"));
        body()->addWidget(_contact);
        body()->addWidget(diagnosticNote(QStringLiteral("feedbackDiagnosticNote"), c));
        QLabel* error = errorLine(QStringLiteral("feedbackError"), c);
        body()->addWidget(error);
        QPushButton* cancel = addAction(QStringLiteral("Annuler"), QDialog::Rejected, false, kQuietAction);
        cancel->setObjectName(QStringLiteral("feedbackCancel"));
        QPushButton* send = addButton(QStringLiteral("Envoyer"), true, accent);
        send->setObjectName(QStringLiteral("feedbackSend"));
        _setUpSend(send, cancel, error);
        _message->setFocus();
    }

private:
    std::optional<Outgoing> _outgoing() const override {
        const QString message = _message->toPlainText().trimmed();
        if (message.isEmpty()) return std::nullopt;
        const QAbstractButton* chosen = _types->checkedButton();
        Outgoing out;
        out.contact = _contact->text().trimmed();
        out.message = message;
        out.type = chosen ? chosen->property("feedbackType").toString() : QStringLiteral("idea");
        return out;
    }
    void _setFieldsEnabled(bool enabled) override {
        _message->setReadOnly(!enabled);
        _contact->setReadOnly(!enabled);
        for (QAbstractButton* b : _types->buttons()) b->setEnabled(enabled);
    }

    QButtonGroup* _types = nullptr;
    QPlainTextEdit* _message = nullptr;
    QLineEdit* _contact = nullptr;
};

class FeedbackPromptDialog final : public SendingSheet {
public:
    FeedbackPromptDialog(QWidget* context, qint64 promptId, const QString& question, QString contact,
                         const QColor& accent)
        : SendingSheet(context, true, 420 + 48), _promptId(promptId), _contactText(std::move(contact)) {
        setObjectName(QStringLiteral("feedbackPromptDialog"));
        setWindowTitle(QStringLiteral("Un petit mot pour nous ?"));
        QFrame* c = card();
        body()->addWidget(dialogTitle(QStringLiteral("Un petit mot pour nous ?"),
                                      QStringLiteral("feedbackPromptTitle"), c));
        auto* text = makeLabel(LabelLook::OwnSheet, question, 14, palette::white(0.7), 400, c);
        text->setObjectName(QStringLiteral("feedbackPromptQuestion"));
        text->setWordWrap(true);
        body()->addWidget(text);
        _answer = textArea(QStringLiteral("Votre réponse..."), 5, accent, c);
        _answer->setObjectName(QStringLiteral("feedbackPromptAnswer"));
        body()->addWidget(_answer);
        body()->addWidget(diagnosticNote(QStringLiteral("feedbackPromptDiagnosticNote"), c));
        QLabel* error = errorLine(QStringLiteral("feedbackPromptError"), c);
        body()->addWidget(error);
        QPushButton* later = addAction(QStringLiteral("Plus tard"), QDialog::Rejected, false, kQuietAction);
        later->setObjectName(QStringLiteral("feedbackPromptLater"));
        QPushButton* send = addButton(QStringLiteral("Envoyer"), true, accent);
        send->setObjectName(QStringLiteral("feedbackPromptSend"));
        _setUpSend(send, later, error);
        _answer->setFocus();
    }

private:
    std::optional<Outgoing> _outgoing() const override {
        const QString answer = _answer->toPlainText().trimmed();
        if (answer.isEmpty()) return std::nullopt;
        Outgoing out;
        out.contact = _contactText;
        out.message = answer;
        out.type = QStringLiteral("prompt");
        out.promptId = _promptId;
        return out;
    }
    void _setFieldsEnabled(bool enabled) override { _answer->setReadOnly(!enabled); }

    qint64 _promptId;
    QString _contactText;
    QPlainTextEdit* _answer = nullptr;
};

// --- Help ---

constexpr int kChoseTutorial = 10;
constexpr int kChoseFeedback = 11;

// A whole-tile button: the icon in a square tinted with the tile's colour, a bold title and a grey line.
QPushButton* _buildHelpActionTile(Glyph glyph, const QColor& color, const QString& title,
                                  const QString& subtitle, const QString& objectName, QWidget* parent) {
    auto* tile = new QPushButton(parent);
    tile->setObjectName(objectName);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setAutoDefault(false);
    tile->setStyleSheet(
        QStringLiteral("QPushButton#%1 { background: %2; border: 1px solid %3; border-radius: 12px;"
                       " text-align: left; }"
                       " QPushButton#%1:hover { background: %4; border-color: %5; }")
            .arg(objectName, cssColor(palette::white(0.04)), cssColor(palette::white(0.08)),
                 cssColor(palette::white(0.08)), cssColor(withAlphaSet(color, 0.5))));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(tile);
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(theme::roundPatchStyle(withAlphaSet(color, 0.16), 10));
    icon->setPixmap(glyphPixmap(glyph, 20, color, tile->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makeLabel(LabelLook::OwnSheet, title, 14, Qt::white, 700, tile));
    auto* line = makeLabel(LabelLook::OwnSheet, subtitle, 12, palette::white(0.55), 400, tile);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    for (QWidget* child : tile->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setMinimumHeight(row->sizeHint().height());
    return tile;
}

}  // namespace

QCoro::Task<> showUpdateDialog(QWidget* context, UpdateInfo info, UpdateDialogOptions options) {
    QPointer<UpdateDialog> dialog = new UpdateDialog(context, std::move(info), std::move(options));
    dialog->open();
    co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
}

QCoro::Task<bool> showFeedbackDialog(QWidget* context, QColor accent) {
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(context, accent);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == kSent;
}

QCoro::Task<bool> showFeedbackPromptDialog(QWidget* context, qint64 promptId, QString question,
                                           QString contact, QColor accent) {
    QPointer<FeedbackPromptDialog> dialog =
        new FeedbackPromptDialog(context, promptId, question.trimmed(), std::move(contact), accent);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == kSent;
}

QCoro::Task<HelpChoice> showHelpDialog(QWidget* context) {
    QPointer<SheetDialog> dialog = new SheetDialog(context, true, 440);
    dialog->setObjectName(QStringLiteral("helpDialog"));
    dialog->setWindowTitle(QStringLiteral("Aide Vantrel"));
    QFrame* c = dialog->card();
    dialog->body()->addWidget(dialogTitle(QStringLiteral("Aide Vantrel"), QStringLiteral("helpTitle"), c));
    dialog->body()->addWidget(makeLabel(LabelLook::OwnSheet, QStringLiteral("Que souhaitez-vous ouvrir ?"),
                                        13, palette::white(0.7), 400, c));
    QPushButton* tutorial =
        _buildHelpActionTile(Glyph::Book, QColor(0xFF60A5FA), QStringLiteral("Revoir le tutoriel"),
                             QStringLiteral("Rouvre le guide d'import et l'explication du mode Boost."),
                             QStringLiteral("helpTutorialTile"), c);
    QPushButton* feedback = _buildHelpActionTile(
        Glyph::Feedback, QColor(0xFFF59E0B), QStringLiteral("Faire un feedback"),
        QStringLiteral("Envoyer une idée, un bug ou un retour directement depuis Vantrel."),
        QStringLiteral("helpFeedbackTile"), c);
    QObject::connect(tutorial, &QPushButton::clicked, dialog,
                     [d = dialog.data()] { d->done(kChoseTutorial); });
    QObject::connect(feedback, &QPushButton::clicked, dialog,
                     [d = dialog.data()] { d->done(kChoseFeedback); });
    dialog->body()->addWidget(tutorial);
    dialog->body()->addWidget(feedback);
    dialog->addAction(QStringLiteral("Fermer"), QDialog::Rejected, false, kQuietAction)
        ->setObjectName(QStringLiteral("helpClose"));
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    if (result == kChoseTutorial) co_return HelpChoice::Tutorial;
    if (result == kChoseFeedback) co_return HelpChoice::Feedback;
    co_return HelpChoice::Closed;
}

}  // namespace vantrel

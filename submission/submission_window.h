// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "submission/bundle.h"
#include "ui/opening_progress.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <optional>

class ErrorGuard;
class QPlainTextEdit;
class QPushButton;

namespace submission {

// The end of a submission: what its contents file says, and a button that opens the folder.
class ContentsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContentsDialog(const Bundle& bundle, QWidget* parent = nullptr);

    // Shows a folder in the desktop's file manager; the desktop's own way unless replaced.
    std::function<void(const QString& folder)> openFolder;

    QPlainTextEdit* memContents;
    QPushButton* btnOpenFolder;
    QPushButton* btnClose;
};

// "Подготовка за подаване...": the submission of the tender file `tenderFile`, made beside it.
// The check comes first: its errors are listed by `showProblems` (where activating a line opens
// the position) and told through the dialogs; its warnings are put to the bidder. Then the
// bidder chooses the certificate and types its PIN once, or chooses no signatures; the progress,
// shown once the work has lasted `progressDelay`, may be cancelled; the contents are shown at
// the end. Every window goes through the dialogs of `guard`. Returns the bundle made; nothing
// when the check refused or the bidder stopped (no folder is then left). Other failures throw,
// the folder removed.
std::optional<Bundle>
prepareSubmission(const QString& tenderFile, ErrorGuard& guard, QWidget* parent,
                  const std::function<void()>& showProblems,
                  std::chrono::milliseconds progressDelay = OpeningProgress::kDefaultDelay);

} // namespace submission

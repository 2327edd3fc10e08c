// SPDX-License-Identifier: Apache-2.0
// brx-offer-bundle: brx-offer bundle, the whole submission of a tender in one folder (every lot's
// offer files and printed offers, signed and listed), started by brx-offer. It loads what the
// pdf and sign commands load together.

#include "sign/signing_key.h"
#include "submission/bundle.h"
#include "tools/brx_offer_cli.h"
#include "tools/brx_offer_painting.h"
#include "tools/brx_offer_signing.h"

#include <QDir>

#include <csignal>

using namespace brxoffer;

namespace {

volatile std::sig_atomic_t interrupted = 0;

// Ctrl+C or a termination stops the bundle at its next step, which removes what it had made.
void interrupt(int) {
    interrupted = 1;
}

// The command line's answers, with the warnings of the offer check shown and gone past: whoever
// runs the command has chosen to, and `brx-offer check` lists them beforehand.
class BundleAnswers : public ArgumentDialogs {
public:
    BundleAnswers() : ArgumentDialogs(NoOfferType, QString()) {}
    bool confirmWithDetails(const QString& text, const QString& details) override {
        print(stderr, details);
        print(stderr, text + QStringLiteral(" Да."));
        return true;
    }
};

int bundleCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const QString output = takeOption(args, QStringLiteral("-o"));
    const KeyOptions keyOptions = takeKeyOptions(args);
    const bool unsignedBundle = args.removeAll(QStringLiteral("--unsigned")) > 0;
    refuseUnknownOptions(args);
    if (args.size() != 1)
        throw UsageError{QStringLiteral("очаква се само FILE.mdb")};
    if (unsignedBundle && !keyOptions.empty())
        throw UsageError{QStringLiteral("--unsigned не върви с --token, --p12 и --pin-file")};

    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    BundleAnswers dialogs;
    submission::KeyOpener openKey;
    if (!unsignedBundle)
        openKey = [&] {
            std::unique_ptr<sign::SigningKey> key = openSigningKey(keyOptions);
            if (!key)
                throw submission::Stopped();
            return key;
        };
    try {
        const submission::Bundle bundle = submission::makeBundle(
            args[0], output.isEmpty() ? QDir::currentPath() : output, dialogs, openKey,
            [](int, int, const QString&) { return interrupted == 0; });
        print(stdout, bundle.folder);
    } catch (const submission::CheckRefused& refused) {
        for (const offercheck::Problem& problem : refused.problems())
            print(stderr, problemLine(problem));
        throw;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runPaintingCommand(argc, argv, QStringLiteral("bundle"), bundleCommand);
}

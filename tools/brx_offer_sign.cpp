// SPDX-License-Identifier: Apache-2.0
// brx-offer-sign: brx-offer sign and verify, started by brx-offer. It alone of brx-offer's
// programs loads GnuTLS, whose start costs milliseconds of processor time that no other command
// needs to spend.

#include "sign/signing_key.h"
#include "sign/verification.h"
#include "tools/brx_offer_cli.h"
#include "tools/brx_offer_signing.h"

#include <QCoreApplication>

using namespace brxoffer;

namespace {

int signCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const KeyOptions keyOptions = takeKeyOptions(args);
    refuseUnknownOptions(args);
    if (args.size() != 1)
        throw UsageError{QStringLiteral("очаква се един FILE за подписване")};
    const std::unique_ptr<sign::SigningKey> key = openSigningKey(keyOptions);
    if (!key)
        return 1;
    print(stdout, sign::signFile(*key, args[0]));
    return 0;
}

int verifyCommand(const QStringList& arguments) {
    QStringList args = arguments;
    const QString anchors = takeOption(args, QStringLiteral("--ca"));
    refuseUnknownOptions(args);
    if (args.size() != 2)
        throw UsageError{QStringLiteral("очакват се FILE и FILE.p7s")};
    const sign::Verification verification = sign::verifyFile(args[0], args[1], anchors);
    print(stdout, verification.text());
    return verification.allHold() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(onlyQtErrors);
    const QCoreApplication application(argc, argv);
    return runCommand({
        {QStringLiteral("sign"), signCommand},
        {QStringLiteral("verify"), verifyCommand},
    });
}

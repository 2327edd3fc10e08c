// SPDX-License-Identifier: Apache-2.0
// brx-offer-pdf: brx-offer pdf, the printed offer of one lot written to a PDF file, started by
// brx-offer. It alone of brx-offer's programs loads Qt's painting and printing libraries.

#include "print/offer_pdf.h"
#include "tools/brx_offer_cli.h"

#include <QGuiApplication>

using namespace brxoffer;

namespace {

int pdfCommand(const QStringList& args) {
    const LotArguments arguments = parseLotArguments(args);
    if (arguments.output.isEmpty())
        throw UsageError{QStringLiteral("липсва -o OUT.pdf")};
    TenderLot lot(arguments.file, arguments.lotCode);
    ArgumentDialogs dialogs(arguments.offerType, arguments.output);
    OfferPdf(lot.connection(), lot.sources(), dialogs).write(arguments.offerType, arguments.output);
    if (dialogs.failed())
        return 1;
    print(stdout, arguments.output);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(onlyQtErrors);
    // The printed offer is laid out and painted with the fonts of a GUI application; without a
    // platform chosen, the offscreen one serves, so that no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    return runCommand({{QStringLiteral("pdf"), pdfCommand}});
}

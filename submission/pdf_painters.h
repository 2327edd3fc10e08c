// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "report/prepared_page.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace submission {

// Writes prepared printed offers to PDF files on threads of their own. Painting and compressing
// the pages is most of a submission's work, and it needs nothing of the tender file, which only
// one thread may read: the bundle goes on with the next lot meanwhile.
class PdfPainters {
public:
    // `threads` painters, at least one.
    explicit PdfPainters(int threads);
    // Offers not yet begun are dropped; those being written are finished before it returns, so
    // that no painter writes into a folder that is being removed.
    ~PdfPainters();
    PdfPainters(const PdfPainters&) = delete;
    PdfPainters& operator=(const PdfPainters&) = delete;

    // Queues `pages` to be written to `path`; waits while as many offers as there are painters
    // are waiting already, so that prepared pages do not pile up. The future holds the end of
    // the writing, or what report::writePdf threw.
    std::future<void> paint(std::vector<report::PreparedPage> pages, QString path);

private:
    struct Job {
        std::vector<report::PreparedPage> pages;
        QString path;
        std::promise<void> done;
    };

    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace submission

// SPDX-License-Identifier: Apache-2.0
#include "submission/pdf_painters.h"

#include "report/report.h"

#include <algorithm>

namespace submission {

PdfPainters::PdfPainters(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i)
        threads_.emplace_back([this] { work(); });
}

PdfPainters::~PdfPainters() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::future<void> PdfPainters::paint(std::vector<report::PreparedPage> pages, QString path) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.size() < threads_.size(); });
    jobs_.push_back({std::move(pages), std::move(path), {}});
    std::future<void> done = jobs_.back().done.get_future();
    lock.unlock();
    changed_.notify_all();
    return done;
}

void PdfPainters::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        changed_.notify_all();
        try {
            // The folder is new: no signature lies beside the file to be moved aside.
            report::writePdf(job.pages, job.path);
            job.done.set_value();
        } catch (...) {
            job.done.set_exception(std::current_exception());
        }
    }
}

} // namespace submission

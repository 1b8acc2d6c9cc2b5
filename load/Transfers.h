#pragma once

#include <cstddef>
#include <exception>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "load/LoadObserver.h"

namespace orv::db {
class Connection;
class Query;
}  // namespace orv::db

namespace orv::load {

class ReplacementStrategy;
class FingerprintStore;

// The way a table is reported when the till already held what the load would write.
inline constexpr std::string_view kUnchanged = "sem alterações";

// Thrown between two statements or records when the run was asked to stop.
class StopRequested : public std::exception {
public:
    const char* what() const noexcept override { return "load stopped"; }
};

// The record feedback of the transfers (Label5, Gauge1, Label9). Keeps Label5's colour, so the
// toggles of successive transfers and tills carry on from each other.
class RecordFeedback {
public:
    RecordFeedback(LoadObserver& observer, Colour labelColour) : observer_(observer), colour_(labelColour) {}

    void range(std::size_t count) { observer_.recordRange(count); }
    void label(const std::string& caption) {
        observer_.recordLabel(captionPrefix_.empty() ? caption : captionPrefix_ + caption);
    }
    // Put before every caption while it is set (a table replaced directly, so the till sees it
    // empty meanwhile).
    void setCaptionPrefix(std::string prefix) { captionPrefix_ = std::move(prefix); }
    void progress(std::size_t position) { observer_.recordProgress(position); }
    void count(std::size_t rows) { observer_.countShown(rows); }
    void tableDone(const TableReport& report) { observer_.tableDone(report); }
    void toggleColour() {
        colour_ = toggled(colour_);
        observer_.recordLabelColour(colour_);
    }
    Colour colour() const { return colour_; }

private:
    LoadObserver& observer_;
    Colour colour_;
    std::string captionPrefix_;
};

// What a transfer works with: the connected till, the central session and its query that is the
// source of every transfer, the record feedback, how till tables are replaced, and the run's stop
// request.
struct TransferContext {
    db::Connection& till;
    db::Connection& central;  // qryLista's session
    db::Query& qryLista;
    RecordFeedback& feedback;
    ReplacementStrategy& replacement;
    std::stop_token stop;
    // The till's fingerprints, taken and kept for every table replaced whole; null takes none.
    FingerprintStore* fingerprints = nullptr;
    // With fingerprints: a table that already holds what the transfer would write is left alone.
    bool skipUnchanged = false;

    void checkStop() const {
        if (stop.stop_requested()) throw StopRequested{};
    }
};

// The transfers, each expecting `till` to be connected to the till being loaded. Each raises the
// data layer's Error when it fails (or StopRequested); the till's tables are then as the
// replacement strategy leaves an abandoned replacement (the default: as they were).

// Each transfer reads its central rows as they arrive, from one central snapshot per table, and
// writes each batch to the till while the next one is filled; it reports every till table it
// finishes to the observer's tableDone.

// Products for resale (in batches) and the tax-nomenclature table.
void Produtos(TransferContext& context);
// Stamps the till's pdv rows with its server's current date and time; never fails.
void HoraAtualizacao(db::Connection& till) noexcept;
// Customers, replaced.
void Clientes(TransferContext& context);
// Employees, replaced.
void Funcionario(TransferContext& context);
// Users and profiles, one insert (else update) per row; cargaCompleta empties both tables first.
void Usuario(TransferContext& context, bool cargaCompleta);

}  // namespace orv::load

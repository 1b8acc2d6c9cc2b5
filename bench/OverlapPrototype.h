#pragma once

#include "db/ConnectionParams.h"

// A products transfer as the engine could run it: the central rows read as they arrive (one
// consistent snapshot gives the count first), and each batch of 5000 written to the till on a
// second thread while the next one is filled. Not the engine: it measures a proposed change to
// load/ on the same rows, batches and replacement path as the engine's products and tax transfer.
namespace orv::bench {

// Loads the till's cadprod and u_cadmercosul from the central server; returns the seconds taken.
double prototypeProductsAndTax(const db::ConnectionParams& central, const db::ConnectionParams& till);

}  // namespace orv::bench

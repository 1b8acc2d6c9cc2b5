#pragma once

#include "db/ConnectionParams.h"

// The products and customers transfers as the engine could run them: the central rows read as
// they arrive (one consistent snapshot gives the count first), and each batch of 5000 written to
// the till on a second thread while the next one is filled. Not the engine: it measures a
// proposed change to load/ on the same rows, value kinds, batches and replacement path.
namespace orv::bench {

// Loads the till's cadprod and u_cadmercosul from the central server; returns the seconds taken.
double prototypeProductsAndTax(const db::ConnectionParams& central, const db::ConnectionParams& till);
// Loads the till's cadcliente likewise (batches of 5000 where the engine sends one array execution).
double prototypeCustomers(const db::ConnectionParams& central, const db::ConnectionParams& till);

}  // namespace orv::bench

// The catalogue's index (placeholder while the scan is built).
#include "search/catalogue.h"

int searchCatalogueIndex(const char*) { return 0; }

// The maker's shared sign-in library: one sign-in for every desktop application of a
// user, kept in the keyring, guarded by a lock file, renewed with the platform.
#pragma once

#include "orvel/signin/context.h"
#include "orvel/signin/directory.h"
#include "orvel/signin/enabled.h"
#include "orvel/signin/http.h"
#include "orvel/signin/keyring.h"
#include "orvel/signin/locale.h"
#include "orvel/signin/lock.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/platform.h"
#include "orvel/signin/record.h"
#include "orvel/signin/signout.h"
#include "orvel/signin/url.h"

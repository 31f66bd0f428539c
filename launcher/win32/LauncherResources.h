#pragma once
// Resource identifiers of the launcher, shared by its program and its resources.

#define kSplashDialogId 102
#define kVersionColourId 112
#define kSplashPictureId 117
#define kIconGroupId 111

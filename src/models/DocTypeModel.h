#pragma once

// An identity-document type entry; it carries nothing yet.
struct DocTypeModel
{
};

#pragma once
// Data packets and deltas as Variants, the form in which a provider's application server hands
// them across an automation call. An application server with providers has the members
//   AS_GetRecords(ProviderName)                     -> DataPacketToVariant(rows of the provider)
//   AS_ApplyUpdates(ProviderName, Delta, MaxErrors) -> ApplyErrorsToVariant(records not applied)
// where Delta is DeltaPacketToVariant(changes) and MaxErrors as TCustomRemoteServer::ApplyUpdates.
//
// Layouts (one-dimensional arrays with low bound 0 unless said otherwise):
//   field      [name, type (TFieldType ordinal), size]
//   packet     [1, [field...], rows]  rows: a two-dimensional array [0..fields-1, 0..rows-1]
//   record     [kind (TUpdateKind ordinal), [old value...] or Empty, [new value...] or Empty]
//   delta      [1, [field...], [record...]]
//   errors     [index...] of the delta's records, increasing
// The leading 1 is the layout's version.
#include "platform/db/DBClient.h"

// The rvalue forms move the values instead of copying them (a provider's rows can be many).
Variant DataPacketToVariant(const TDataPacket& packet);
Variant DataPacketToVariant(TDataPacket&& packet);
// Raises EDatabaseError "Invalid data packet: ..." for anything not of this layout.
TDataPacket VariantToDataPacket(const Variant& value);
TDataPacket VariantToDataPacket(Variant&& value);

Variant DeltaPacketToVariant(const TDeltaPacket& delta);
// Raises EDatabaseError "Invalid delta packet: ..." for anything not of this layout, a value
// count that differs from the field count included.
TDeltaPacket VariantToDeltaPacket(const Variant& value);

Variant ApplyErrorsToVariant(const std::vector<int>& indexes);
// Empty and an empty array are no errors; raises EDatabaseError for anything else but an array of
// increasing indexes.
std::vector<int> VariantToApplyErrors(const Variant& value);

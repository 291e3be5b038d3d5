/*
 * Holds the wording of audit entries as compile-time constants, so that code writing a line and
 * code searching for one can share a single spelling. The strings are stored data, not captions:
 * changing one affects lines written afterwards, while rows already stored keep the former text
 * and no longer match a comparison with the constant. Being inline, each constant is one object
 * across the whole program.
 */
#pragma once
// The exact texts of users_logs.log_action; no other change writes an audit line.
namespace AuditAction {
inline constexpr const char *UserLogin = "User Login";
inline constexpr const char *FailedLogin = "Failed Login";
inline constexpr const char *LogingOut = "Loging Out";
inline constexpr const char *AddedOrder = "Added Order";
inline constexpr const char *AuthorisedOrder = "Authorised Order";
inline constexpr const char *DeletedOrder = "Deleted Order";
inline constexpr const char *RejectedOrder = "Rejected Order";
inline constexpr const char *ModifiedSerialInOrder = "Modified Serial In Order";
inline constexpr const char *SentOrder = "Sent Order";
inline constexpr const char *ImportedOrders = "Imported Orders";
inline constexpr const char *ReceivedOrders = "Received Orders";
inline constexpr const char *AddedClient = "Added Client";
inline constexpr const char *UpdatedClient = "Updated Client";
inline constexpr const char *DeletedClient = "Deleted Client";
inline constexpr const char *UpdatedUser = "Updated User";
inline constexpr const char *DeletedUser = "Deleted User";
inline constexpr const char *ResetPassword = "Reset Password";
inline constexpr const char *AddedGroup = "Added Group";
inline constexpr const char *UpdatedGroup = "Updated Group";
inline constexpr const char *DeletedGroup = "Deleted Group";
} // namespace AuditAction

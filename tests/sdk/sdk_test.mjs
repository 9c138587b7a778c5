// PocketBase's JavaScript SDK against the development server, used the way the app uses each collection.
// Run by ctest: node sdk_test.mjs <path of pellmoor-devserver>.
import { spawn } from "node:child_process";
import { once } from "node:events";
import test, { after, before } from "node:test";
import assert from "node:assert/strict";
import PocketBase from "pocketbase";

const binary = process.argv[2];
let server;
let base;

before(async () => {
  server = spawn(binary, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  for await (const chunk of server.stdout) {
    out += chunk;
    const m = out.match(/listening on (http:\/\/\S+)/);
    if (m) {
      base = m[1];
      break;
    }
  }
  assert.ok(base, "the server did not start");
});

after(async () => {
  server.kill("SIGTERM");
  await once(server, "exit");
});

// Signs in through the provider the way the app does: the sign-in page gives a code, exchanged with PKCE.
async function signIn(email, name) {
  const pb = new PocketBase(base);
  pb.autoCancellation(false);
  const methods = await pb.collection("users").listAuthMethods();
  const google = methods.oauth2.providers.find((p) => p.name === "google");
  const redirectURL = base + "/api/oauth2-redirect";
  const page = new URL(google.authURL + encodeURIComponent(redirectURL));
  const form = new URLSearchParams(page.searchParams);
  form.set("email", email);
  form.set("name", name);
  const answer = await fetch(page.origin + page.pathname, { method: "POST", body: form, redirect: "manual" });
  const code = new URL(answer.headers.get("location"), base).searchParams.get("code");
  await pb.collection("users").authWithOAuth2Code("google", code, google.codeVerifier, redirectURL);
  return pb;
}

const id = (() => {
  let n = 0;
  return (prefix) => (prefix + String(++n).padStart(15, "0")).slice(-15);
})();

async function status(promise) {
  try {
    await promise;
    return 200;
  } catch (e) {
    return e.status;
  }
}

let ann, bob, cid, annId, bobId, cidId;

test("signs in three users", async () => {
  ann = await signIn("ann@example.com", "Ann");
  bob = await signIn("bob@example.com", "Bob");
  cid = await signIn("cid@example.com", "Cid");
  [annId, bobId, cidId] = [ann, bob, cid].map((pb) => pb.authStore.record.id);
  assert.equal(ann.authStore.record.name, "Ann");
  const refreshed = await ann.collection("users").authRefresh();
  assert.equal(refreshed.record.email, "ann@example.com");
});

test("owner collections: create, list by owner, update, delete; closed to others", async () => {
  const bodies = {
    user_settings: { study_enabled: true, study_daily_target: 120, work_windows: ["09:00-12:00"], focus_mode: "deep" },
    saved_locations: { name: "Library", lat: 50.85, lon: 4.35, show_in_stats: true, radius_meters: 150 },
    topics: { name: "Maths", color_value: 4280391411, is_active: true },
    planned_hours: { date_key: "2026-03-02", topic_id: "t1", period: 1 },
    exam_blocks: { date_key: "2026-03-02", topic_id: "t1", start_min: 540, end_min: 660 },
    app_usage: { date: "2026-03-02", bundle_id: "org.editor", app_name: "Editor", seconds: 300, source: "tracker" },
    app_categories: { name: "Work", color_value: 1, sort_order: 0 },
    app_subcategories: { category_id: "c1", name: "Writing", color_value: 2 },
    app_category_rules: { category_id: "c1", pattern: "org.editor", match_type: "exact", subcategory: "", sort_order: 0, enabled: true },
  };
  for (const [name, body] of Object.entries(bodies)) {
    const rid = id("o");
    const made = await ann.collection(name).create({ id: rid, user: annId, ...body });
    assert.equal(made.id, rid, name);
    const mine = await ann.collection(name).getFullList({ filter: ann.filter("user = {:u}", { u: annId }), sort: "-created" });
    assert.equal(mine.length, 1, name);
    for (const [k, v] of Object.entries(body)) assert.deepEqual(mine[0][k], v, `${name}.${k}`);
    assert.equal((await bob.collection(name).getList(1, 30)).totalItems, 0, name);
    assert.equal(await status(bob.collection(name).getOne(rid)), 404, name);
    assert.equal(await status(bob.collection(name).create({ user: annId, ...body })), 400, name);
    assert.equal(await status(bob.collection(name).update(rid, { user: bobId })), 404, name);
    assert.equal(await status(ann.collection(name).update(rid, { user: bobId })), 404, name);  // not handed over
    await ann.collection(name).delete(rid);
  }
  // one settings record per user
  await ann.collection("user_settings").create({ user: annId });
  assert.equal(await status(ann.collection("user_settings").create({ user: annId })), 400);
});

test("groups: a code finds the group, members join with it and see each other's figures", async () => {
  const gid = id("g");
  await ann.collection("groups").create({ id: gid, name: "Study", created_by: annId, invite_code: "ABC234" });
  await ann.collection("group_members").create({ id: id("m"), group_id: gid, user_id: annId, is_admin: true, joined_at: "2026-03-01T10:00:00" });
  const found = await bob.collection("groups").getList(1, 1, { filter: bob.filter("invite_code = {:c}", { c: "ABC234" }) });
  assert.equal(found.items[0]?.id, gid);
  assert.equal((await cid.collection("groups").getList(1, 30, { filter: 'invite_code != ""' })).totalItems, 0);
  assert.equal(await status(bob.collection("group_members").create({ group_id: gid, user_id: bobId, invite_code: "ABC235" })), 400);
  const joined = await bob.collection("group_members").create({ group_id: gid, user_id: bobId, invite_code: "ABC234" });
  assert.equal(joined.is_admin, false);
  assert.equal(joined.invite_code, undefined);

  // the app's figures: timer state, stats, sessions; coordinates stay with their owner
  await ann.collection("timer_state").create({ user: annId, status: "running", mode: "pomodoro", total_seconds: 1500, elapsed_seconds: 60,
    started_at_epoch: 1772355600, published_at_epoch: 1772355660, topic_id: "", mood: "", seq: 1 });
  await ann.collection("user_stats").create({ user: annId, study_xp: 10, sleep_xp: 0, sport_xp: 0, screen_time_xp: 0, day_cutoff_hour: 4, study_mode: "pomodoro" });
  await ann.collection("sessions").create({ id: id("s"), user: annId, started_at: "2026-03-01 09:00:00.000Z", duration: 1500, completed: true,
    mode: "pomodoro", source: "hard", category: "study", lat: 50.8, lon: 4.3, location_id: "loc" });
  await ann.collection("sleep_records").create({ user: annId, date: "2026-03-01", bedtime: "2026-02-28T22:00:00Z", wake_time: "2026-03-01T06:00:00Z", source: "manual" });
  await ann.collection("screen_time_daily").create({ user: annId, date: "2026-03-01", total_seconds: 3600, lat: null, lon: null, location_id: "" });
  const running = await bob.collection("timer_state").getFullList({ filter: bob.filter("status = {:s}", { s: "running" }) });
  assert.equal(running.length, 1);
  const sessions = await bob.collection("sessions").getFullList({ filter: bob.filter("user = {:u} && started_at >= {:t}", { u: annId, t: "2026-03-01 00:00:00.000Z" }) });
  assert.equal(sessions.length, 1);
  assert.equal(sessions[0].lat, undefined);
  assert.equal((await cid.collection("sessions").getList(1, 30)).totalItems, 0);
  const members = await bob.collection("group_members").getFullList({ filter: bob.filter("group_id = {:g}", { g: gid }), expand: "user_id" });
  assert.deepEqual(members.map((m) => m.expand.user_id.name).sort(), ["Ann", "Bob"]);
  assert.equal(members.find((m) => m.user_id === annId).expand.user_id.email, undefined);

  // goals: admins write them, members read them
  const goal = await ann.collection("group_rules").create({ group_id: gid, category: "study", type: "minutes", period: "week", target_value: 600 });
  assert.equal(await status(bob.collection("group_rules").update(goal.id, { target_value: 1 })), 404);
  assert.equal((await ann.collection("group_rules").update(goal.id, { target_value: 900 })).target_value, 900);
  assert.equal(await status(ann.collection("group_rules").update(goal.id, { target_value: 0 })), 400);
  assert.equal((await bob.collection("group_rules").getFullList({ filter: bob.filter("group_id = {:g}", { g: gid }) })).length, 1);

  // study links towards a member only
  const link = await bob.collection("study_links").create({ from_user: bobId, to_user: annId });
  assert.equal(await status(cid.collection("study_links").create({ from_user: cidId, to_user: annId })), 400);
  await ann.collection("study_links").delete(link.id);

  // the public group is open to everyone
  await cid.collection("group_members").create({ group_id: "public000000001", user_id: cidId });
  assert.equal((await cid.collection("groups").getOne("public000000001")).name, "Public");
});

test("behaves as PocketBase where the app's tests could be fooled", async () => {
  // unknown fields in filters and sorts
  for (const q of [{ filter: "nope = 1" }, { sort: "-nope" }]) assert.equal(await status(ann.collection("topics").getList(1, 1, q)), 400);
  // null is the field's zero value; form text becomes the field's type
  const zero = await ann.collection("sessions").create({ user: annId, lat: null, duration: null, mode: null });
  assert.deepEqual([zero.lat, zero.duration, zero.mode, zero.completed], [0, 0, "", false]);
  const form = new FormData();
  form.append("user", annId);
  form.append("color_value", "7");
  form.append("is_active", "true");
  const typed = await ann.collection("topics").create(form);
  assert.deepEqual([typed.color_value, typed.is_active], [7, true]);
  // fields into expansions, excerpts
  const shown = await ann.collection("topics").getOne(typed.id, { expand: "user", fields: "id,expand.user.name" });
  assert.deepEqual(shown, { id: typed.id, expand: { user: { name: "Ann" } } });
  await ann.collection("topics").update(typed.id, { name: "<p>Linear algebra</p>" });
  assert.equal((await ann.collection("topics").getOne(typed.id, { fields: "name:excerpt(6,true)" })).name, "Linear...");
  // the avatar: upload, then remove it by name
  const avatar = new FormData();
  avatar.append("avatar", new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])]), "me.png");
  const withAvatar = await ann.collection("users").update(annId, avatar);
  assert.ok(withAvatar.avatar);
  assert.equal((await fetch(ann.files.getURL(withAvatar, withAvatar.avatar))).status, 200);
  assert.equal((await ann.collection("users").update(annId, { "avatar-": [withAvatar.avatar] })).avatar, "");
  // file tokens and the batch route
  assert.ok((await ann.files.getToken()).length > 20);
  assert.equal(await status(new PocketBase(base).files.getToken()), 401);
  const batch = ann.createBatch();
  batch.collection("topics").create({ id: "batchtopic00001", user: annId, name: "A" });
  batch.collection("topics").update("batchtopic00001", { name: "B" });
  const results = await batch.send();
  assert.deepEqual(results.map((r) => r.status), [200, 200]);
  assert.equal((await ann.collection("topics").getOne("batchtopic00001")).name, "B");
  // one transaction: a request that fails undoes the ones before it
  const failing = ann.createBatch();
  failing.collection("topics").create({ id: "batchtopic00002", user: annId, name: "C" });
  failing.collection("topics").update("batchtopic00001", { name: "D" });
  failing.collection("topics").update("missingtopic001", { name: "E" });
  assert.equal(await status(failing.send()), 400);
  assert.equal(await status(ann.collection("topics").getOne("batchtopic00002")), 404);
  assert.equal((await ann.collection("topics").getOne("batchtopic00001")).name, "B");
});

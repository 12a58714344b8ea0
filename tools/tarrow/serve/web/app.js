// The page: a form built from the server's schema for the chosen mode, each
// field labelled and explained by /v1/fields and offering the reference
// set's codes, sent to /v1/explain (or /v1/group when the plug-in cannot
// explain), with the answer's HRGs, flags and errors shown, the errors'
// fields highlighted and each record's trace as a collapsible tree; and a
// file of cases dropped on the page, grouped through this server's batch
// endpoints, offered for download and summarised in tables and charts (the
// charts only when the server has the charting library, /chart.js).
"use strict";

const state = { modes: [], mode: null, explain: true, fields: {}, fieldRequests: {}, showing: 0 };
// A list this long or shorter is offered as a select; a longer one (or a
// code array) as a text input with a searchable list of its codes.
const kShortList = 30;

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "text") node.textContent = value;
    else if (key === "className") node.className = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? "" : value);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

function setStatus(text, isError) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.className = isError ? "error-text" : "muted";
  status.hidden = !text;
}

// ---- The form ----

const isArray = (field) => field.Type === "stringarray";
const inputFields = (mode) => mode.InputEpisodeFields;
const recordWord = (mode) => (mode.Name === "PCC" || mode.Name === "NCC" ? "day" : "episode");

// What /v1/fields says of a field of the current mode, or null.
function describe(field, kind) {
  const fields = state.fields[state.mode.Name];
  const list = fields ? fields[kind === "spell" ? "SpellFields" : "EpisodeFields"] : null;
  return (list || []).find((f) => f.Name === field.Name) || null;
}

const codeText = (v) => (v.Meaning ? `${v.Code} – ${v.Meaning}` : v.Code);
const labelText = (field, info) => (info && info.Label && info.Label !== field.Name ? `${info.Label} (${field.Name})` : field.Name);

function fieldInput(field, value, id, info, extra) {
  const values = info && Array.isArray(info.Values) ? info.Values : null;
  if (values && !isArray(field) && values.length <= kShortList) return fieldSelect(field, value, id, values, extra);
  const input = el("input", {
    type: "text", id, value: value || "", "data-field": field.Name,
    placeholder: field.date === "true" ? "YYYYMMDD" : "",
    className: field.uppercase === "true" ? "upper" : "",
    autocomplete: "off", spellcheck: "false",
    list: values ? codeList(field.Name, values) : undefined,
    ...extra,
  });
  input.addEventListener("input", () => input.classList.remove("invalid"));
  return input;
}

// A short list: every code with its meaning, a blank first, and a value
// that the list lacks (from a pasted request) kept so that it is sent as given.
function fieldSelect(field, value, id, values, extra) {
  const select = el("select", { id, "data-field": field.Name, ...extra });
  select.append(el("option", { value: "", text: field.required === "true" ? "– choose –" : "– none –" }));
  for (const v of values) select.append(el("option", { value: v.Code, text: codeText(v) }));
  if (value && !values.some((v) => v.Code === value)) {
    select.append(el("option", { value, text: `${value} (not in the list)` }));
  }
  select.value = value || "";
  select.addEventListener("change", () => select.classList.remove("invalid"));
  return select;
}

// One datalist per field of the mode, shared by every input of that field.
function codeList(name, values) {
  const id = `codes-${name}`;
  if (!document.getElementById(id)) {
    const list = el("datalist", { id });
    for (const v of values) list.append(el("option", { value: v.Code, label: v.Meaning || "" }));
    document.getElementById("code-lists").append(list);
  }
  return id;
}

function arrayList(field, values, idPrefix, info, helpId) {
  const list = el("div", { className: "array", "data-field": field.Name, id: idPrefix });
  const items = el("ol", { className: "items" });
  const name = labelText(field, info);
  const addItem = (value) => {
    const index = items.children.length;
    const input = fieldInput(field, value, `${idPrefix}-${index}`, info,
      { "aria-label": `${name}, code ${index + 1}`, "aria-describedby": helpId });
    const remove = el("button", { type: "button", className: "small", title: "Remove", text: "×",
      "aria-label": `Remove ${field.Name} code ${index + 1}`,
      onclick: () => { item.remove(); renumber(items, idPrefix, name, field.Name); } });
    const item = el("li", {}, input, remove);
    items.append(item);
    return input;
  };
  for (const value of values.length ? values : [""]) addItem(value);
  list.append(items, el("button", { type: "button", className: "small add-item", text: `+ ${field.Name}`,
    "aria-label": `Add a ${field.Name} code`, onclick: () => addItem("").focus() }));
  return list;
}

function renumber(items, idPrefix, name, fieldName) {
  [...items.children].forEach((item, index) => {
    const input = item.querySelector("input, select");
    input.id = `${idPrefix}-${index}`;
    input.setAttribute("aria-label", `${name}, code ${index + 1}`);
    item.querySelector("button").setAttribute("aria-label", `Remove ${fieldName} code ${index + 1}`);
  });
}

function fieldRow(field, value, idPrefix, kind) {
  const id = `${idPrefix}-${field.Name}`;
  const info = describe(field, kind);
  const helpId = info && info.Help ? `${id}-help` : undefined;
  const control = isArray(field) ? arrayList(field, value || [], id, info, helpId)
                                 : fieldInput(field, value, id, info, { "aria-describedby": helpId });
  const label = el("label", { for: isArray(field) ? `${id}-0` : id, text: labelText(field, info) });
  if (field.required === "true") label.append(el("span", { className: "required", title: "required", text: " *" }));
  const help = helpId ? el("span", { className: "help", id: helpId, text: info.Help }) : null;
  return el("div", { className: "field" }, label, control, help);
}

function episodeCard(values) {
  const mode = state.mode;
  const container = document.getElementById("episodes");
  const index = container.children.length;
  const prefix = `ep${index}`;
  const card = el("fieldset", { className: "episode", "data-index": index, id: prefix });
  const title = `${recordWord(mode)[0].toUpperCase()}${recordWord(mode).slice(1)} ${index + 1}`;
  const remove = el("button", { type: "button", className: "small remove-episode", text: "Remove",
    onclick: () => { card.remove(); renumberEpisodes(); } });
  card.append(el("legend", {}, el("span", { text: title }), remove));
  const fields = el("div", { className: "fields" });
  for (const field of inputFields(mode)) {
    let value = values ? values[field.Name] : undefined;
    if (value === undefined && !values) value = field.Name === "Id" ? String(index + 1) : field.default;
    fields.append(fieldRow(field, value, prefix, "episode"));
  }
  card.append(fields);
  container.append(card);
  updateEpisodeButtons();
  return card;
}

function renumberEpisodes() {
  const cards = [...document.querySelectorAll("#episodes .episode")];
  const values = cards.map(readEpisode);
  document.getElementById("episodes").replaceChildren();
  for (const value of values) episodeCard(value);
  updateEpisodeButtons();
}

function updateEpisodeButtons() {
  const count = document.querySelectorAll("#episodes .episode").length;
  const add = document.getElementById("add-episode");
  add.textContent = `Add ${recordWord(state.mode)}`;
  add.disabled = count >= state.mode.MaxEpisodes;
  document.querySelectorAll(".remove-episode").forEach((b) => { b.disabled = count <= 1; });
}

// A new episode keeps the fields the schema marks to persist from the last
// one, and counts up those it marks to increment (such as a day's date).
function addEpisode() {
  const cards = document.querySelectorAll("#episodes .episode");
  const last = cards.length ? readEpisode(cards[cards.length - 1]) : null;
  const values = { Id: String(cards.length + 1) };
  for (const field of inputFields(state.mode)) {
    if (field.Name === "Id" || !last) continue;
    if (field.persistOnCopy === "true" && last[field.Name] !== undefined) values[field.Name] = last[field.Name];
    if (field.incrementOnCopy && last[field.Name]) values[field.Name] = increment(last[field.Name], field);
    if (values[field.Name] === undefined && field.default !== undefined) values[field.Name] = field.default;
  }
  if (!last) return episodeCard(null);
  return episodeCard(values);
}

function increment(value, field) {
  const step = Number(field.incrementOnCopy) || 1;
  if (field.date === "true" && /^\d{8}$/.test(value)) {
    const date = new Date(Date.UTC(+value.slice(0, 4), +value.slice(4, 6) - 1, +value.slice(6, 8) + step));
    return date.toISOString().slice(0, 10).replace(/-/g, "");
  }
  return /^-?\d+$/.test(value) ? String(Number(value) + step) : value;
}

function readInputs(container, fields) {
  const values = {};
  for (const field of fields) {
    if (isArray(field)) {
      const list = container.querySelector(`.array[data-field="${field.Name}"]`);
      const items = [...list.querySelectorAll("input, select")].map((i) => clean(i, field)).filter((v) => v !== "");
      if (items.length) values[field.Name] = items;
    } else {
      const input = container.querySelector(`input[data-field="${field.Name}"], select[data-field="${field.Name}"]`);
      const value = input ? clean(input, field) : "";
      if (value !== "") values[field.Name] = value;
    }
  }
  return values;
}

function clean(input, field) {
  const value = input.value.trim();
  return field.uppercase === "true" ? value.toUpperCase() : value;
}

const readEpisode = (card) => readInputs(card, inputFields(state.mode));

function buildRequest() {
  const spell = readInputs(document.getElementById("spell-fields"), state.mode.InputSpellFields);
  spell.Episodes = [...document.querySelectorAll("#episodes .episode")].map(readEpisode);
  return { Group: state.mode.Name, Spell: spell };
}

// The fields of a mode, asked for once; without them the form shows plain inputs.
function loadFields(name) {
  if (!state.fieldRequests[name]) {
    state.fieldRequests[name] = fetch(`/v1/fields?mode=${encodeURIComponent(name)}`)
      .then((response) => (response.ok ? response.json() : null))
      .catch(() => null)
      .then((fields) => { state.fields[name] = fields; });
  }
  return state.fieldRequests[name];
}

async function showMode(name, request) {
  const mode = state.modes.find((m) => m.Name === name) || state.modes[0];
  // Only the last mode asked for is shown, whichever's fields come first.
  const ticket = ++state.showing;
  await loadFields(mode.Name);
  if (ticket !== state.showing) return new Set();
  state.mode = mode;
  document.getElementById("code-lists").replaceChildren();
  document.getElementById("mode").value = state.mode.Name;
  document.getElementById("mode-description").textContent =
    `${state.mode.Description}; up to ${state.mode.MaxEpisodes} ${recordWord(state.mode)}${state.mode.MaxEpisodes > 1 ? "s" : ""}`;
  const spellFields = document.getElementById("spell-fields");
  spellFields.replaceChildren();
  const spell = (request && request.Spell) || {};
  for (const field of state.mode.InputSpellFields) spellFields.append(fieldRow(field, text(spell[field.Name]), "spell", "spell"));
  document.getElementById("episodes").replaceChildren();
  const episodes = Array.isArray(spell.Episodes) ? spell.Episodes : null;
  const numbers = new Set();
  if (episodes && episodes.length) {
    for (const episode of episodes.slice(0, state.mode.MaxEpisodes)) episodeCard(episodeValues(episode, numbers));
  } else {
    episodeCard(null);
  }
  document.getElementById("result").hidden = true;
  return numbers;
}

// A pasted number is taken as its text (45 becomes "45"): a coder who types
// a request by hand means the code, although the plug-in would drop it.
const text = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : undefined);

function episodeValues(episode, numbers) {
  const values = {};
  for (const field of inputFields(state.mode)) {
    const v = episode ? episode[field.Name] : undefined;
    const note = (x) => { if (typeof x === "number") numbers.add(field.Name); return x; };
    if (isArray(field)) values[field.Name] = Array.isArray(v) ? v.map(note).map(text).filter((x) => x !== undefined) : (text(note(v)) !== undefined ? [text(v)] : []);
    else values[field.Name] = text(note(v)) !== undefined ? text(v) : "";
  }
  return values;
}

// ---- The answer ----

async function submit() {
  const request = buildRequest();
  document.querySelectorAll(".invalid").forEach((n) => n.classList.remove("invalid"));
  const button = document.getElementById("submit");
  button.disabled = true;
  try {
    let response = state.explain ? await post("/v1/explain", request) : null;
    if (!response || response.status === 501) {
      state.explain = false;
      response = await post("/v1/group", request);
    }
    const body = await response.text();
    let answer;
    try { answer = JSON.parse(body); } catch (e) { answer = null; }
    if (!response.ok || !answer) {
      showFailure(answer && answer.Error ? answer.Error : `the server answered ${response.status}`);
      return;
    }
    showAnswer(answer);
  } catch (e) {
    showFailure(`the server could not be reached (${e.message})`);
  } finally {
    button.disabled = false;
  }
}

function post(path, request) {
  return fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(request) });
}

function showFailure(message) {
  const body = document.getElementById("result-body");
  body.replaceChildren(el("p", { className: "error-text", text: message }));
  revealResult();
}

// Shows the answer and, when it is out of sight (below the form on a phone),
// scrolls it into view.
function revealResult() {
  const result = document.getElementById("result");
  result.hidden = false;
  const box = result.getBoundingClientRect();
  if (box.top < 0 || box.top > window.innerHeight - 80) result.scrollIntoView({ block: "start" });
}

function outputTable(record, fields, skip) {
  const table = el("table", { className: "outputs" });
  for (const field of fields) {
    if (skip.includes(field.Name)) continue;
    const value = record[field.Name];
    if (value === undefined) continue;
    const shown = Array.isArray(value) ? value.join("; ") : String(value);
    table.append(el("tr", { "data-field": field.Name },
      el("th", { text: field.Name }), el("td", { text: shown || "—", className: field.Name === "HRG" ? "hrg" : "" })));
  }
  return table;
}

function errorList(errors, highlight) {
  if (!Array.isArray(errors) || !errors.length) return null;
  const list = el("ul", { className: "errors" });
  for (const error of errors) {
    const place = error.Index !== undefined && error.Index !== "" ? `[${error.Index}]` : "";
    const value = error.Value ? ` '${error.Value}'` : "";
    const message = `${error.Field}${place}: ${error.Message}${value}`;
    const item = el("li", { className: "error" });
    const targets = highlight(error);
    if (targets.length) {
      // A button, so that the keyboard reaches the field as the mouse does.
      item.classList.add("linked");
      item.append(el("button", { type: "button", className: "link", title: "Show the field", text: message,
        onclick: () => { targets[0].focus(); targets[0].scrollIntoView({ block: "center" }); } }));
    } else {
      item.textContent = message;
    }
    targets.forEach((t) => t.classList.add("invalid"));
    list.append(item);
  }
  return list;
}

// The inputs an error names: the element at its index for an array field.
function fieldInputs(container, error) {
  if (!container) return [];
  const list = container.querySelector(`.array[data-field="${error.Field}"]`);
  if (list) {
    const inputs = [...list.querySelectorAll("input, select")];
    const index = Number.parseInt(error.Index, 10);
    if (!Number.isNaN(index)) {
      // The form leaves empty elements out of the request, so count filled ones.
      const filled = inputs.filter((i) => i.value.trim() !== "");
      return filled[index] ? [filled[index]] : inputs.slice(0, 1);
    }
    return inputs.slice(0, 1);
  }
  const input = container.querySelector(`input[data-field="${error.Field}"], select[data-field="${error.Field}"]`);
  return input ? [input] : [];
}

function showAnswer(answer) {
  const mode = state.mode;
  const body = document.getElementById("result-body");
  body.replaceChildren();
  if (Object.keys(answer).length === 0) {
    body.append(el("p", { className: "error-text", text: "The plug-in could not use this request (it answered {})." }));
    revealResult();
    return;
  }
  const cards = [...document.querySelectorAll("#episodes .episode")];
  const spellBox = el("div", { className: "record spell-result", id: "result-spell" });
  // A mode that groups its episodes alone gives the spell no HRG to judge.
  const spellBadge = mode.HideSpellOutput && !(answer.Errors && answer.Errors.length) ? null : badge(answer);
  spellBox.append(el("h3", {}, el("span", { text: "Spell " }), spellBadge));
  if (!mode.HideSpellOutput) spellBox.append(outputTable(answer, mode.OutputSpellFields, ["Id", "Errors"]));
  const spellErrors = errorList(answer.Errors, (error) => {
    const own = fieldInputs(document.getElementById("spell-fields"), error);
    if (own.length) return own;
    return cards.flatMap((card) => fieldInputs(card, error));
  });
  if (spellErrors) spellBox.append(spellErrors);
  if (answer.Trace) spellBox.append(traceTree(answer.Trace, "Spell trace"));
  body.append(spellBox);

  (answer.Episodes || []).forEach((episode, index) => {
    const box = el("div", { className: "record episode-result", id: `result-episode-${index}` });
    box.append(el("h3", {}, el("span", { text: `${recordWord(mode)} ${index + 1} (Id ${episode.Id || "—"}) ` }),
      badge(episode)));
    box.append(outputTable(episode, mode.OutputEpisodeFields, ["Id", "Errors"]));
    const errors = errorList(episode.Errors, (error) => fieldInputs(cards[index], error));
    if (errors) box.append(errors);
    if (episode.Trace) box.append(traceTree(episode.Trace, "Trace"));
    body.append(box);
  });
  if (!state.explain) body.append(el("p", { className: "muted", text: "This plug-in cannot explain its answers; no trace is shown." }));
  revealResult();
}

// A record is grouped when it has no errors and its HRG is outside chapter
// U; it has no HRG when it has no errors but its HRG is in chapter U or
// absent; it failed when it has errors.
function outcome(record) {
  if (Array.isArray(record.Errors) && record.Errors.length) return "failed";
  const hrg = typeof record.HRG === "string" ? record.HRG : "";
  return hrg !== "" && !hrg.startsWith("U") ? "grouped" : "no HRG";
}

const kBadgeClass = { grouped: "ok", "no HRG": "none", failed: "failed" };

function badge(record) {
  const word = outcome(record);
  return el("span", { className: `badge ${kBadgeClass[word]}`, text: word });
}

// The trace: one row per step, each opening onto what it looked up, tried and set.
function traceTree(trace, title) {
  // The first element says where the HRG came from; it is shown unfolded.
  const opening = trace.length && trace[0].Stage === "Summary" ? trace[0].Text : null;
  const steps = opening !== null ? trace.slice(1) : trace;
  const holder = el("div", { className: "trace-holder" });
  if (opening !== null) holder.append(el("p", { className: "trace-summary", text: opening }));
  const root = el("details", { className: "trace" });
  holder.append(root);
  root.append(el("summary", { text: `${title} (${steps.length} step${steps.length === 1 ? "" : "s"})` }));
  const list = el("ol", { className: "steps" });
  for (const step of steps) {
    const shown = (v) => (Array.isArray(v) ? v.join("; ") : v === "" ? '""' : v);
    const sets = step.Sets ? Object.entries(step.Sets).map(([k, v]) => `${k} = ${shown(v)}`) : [];
    const summary = el("summary", {}, el("span", { className: "stage", text: step.Stage || "step" }),
      sets.length ? el("span", { className: "sets", text: ` sets ${sets.join(", ")}` }) : null);
    const rest = Object.entries(step).filter(([k]) => k !== "Stage" && k !== "Sets");
    // A step that did nothing more than run has nothing to open.
    const node = rest.length ? el("details", { className: "step" }, summary, valueTree(Object.fromEntries(rest)))
                             : el("div", { className: "step plain" }, ...summary.childNodes);
    list.append(el("li", {}, node));
  }
  root.append(list);
  return holder;
}

function valueTree(value) {
  if (Array.isArray(value)) {
    const list = el("ol", { className: "tree" });
    value.forEach((item, i) => list.append(el("li", {}, nested(`${i + 1}`, item))));
    return list;
  }
  if (value && typeof value === "object") {
    const list = el("ul", { className: "tree" });
    for (const [key, item] of Object.entries(value)) list.append(el("li", {}, nested(key, item)));
    return list;
  }
  return el("span", { className: "leaf", text: String(value) });
}

function nested(key, item) {
  if (item && typeof item === "object") {
    const size = Array.isArray(item) ? `${item.length}` : "";
    const node = el("details", { className: "node" });
    node.append(el("summary", {}, el("span", { className: "key", text: key }),
      el("span", { className: "muted", text: size ? ` (${size})` : "" }), inlineSummary(item)));
    node.append(valueTree(item));
    return node;
  }
  const span = el("span", {}, el("span", { className: "key", text: `${key}: ` }));
  span.append(el("span", { className: typeof item === "boolean" ? (item ? "yes" : "no") : "leaf", text: String(item) }));
  return span;
}

// A line that says what a folded object holds: its plain members, briefly.
function inlineSummary(item) {
  if (Array.isArray(item)) return null;
  const plain = Object.entries(item).filter(([, v]) => v === null || typeof v !== "object").slice(0, 4);
  if (!plain.length) return null;
  return el("span", { className: "muted", text: "  " + plain.map(([k, v]) => `${k} ${v}`).join(" · ") });
}

// ---- Request JSON out and in ----

function copyJson() {
  const textarea = document.getElementById("json");
  textarea.value = JSON.stringify(buildRequest(), null, 2);
  document.getElementById("json-panel").open = true;
  textarea.select();
  if (navigator.clipboard && window.isSecureContext) {
    navigator.clipboard.writeText(textarea.value).then(
      () => jsonMessage("Copied to the clipboard.", false),
      () => jsonMessage("Selected: copy it with Ctrl+C.", false));
  } else {
    jsonMessage(document.execCommand && document.execCommand("copy") ? "Copied to the clipboard." : "Selected: copy it with Ctrl+C.", false);
  }
}

function jsonMessage(text, isError) {
  const message = document.getElementById("json-message");
  message.textContent = text;
  message.className = isError ? "error-text" : "muted";
}

async function pasteJson() {
  let request;
  try {
    request = JSON.parse(document.getElementById("json").value);
  } catch (e) {
    jsonMessage(`Not JSON: ${e.message}`, true);
    return;
  }
  const mode = request && typeof request.Group === "string" ? state.modes.find((m) => m.Name === request.Group) : null;
  if (!mode) {
    jsonMessage("The JSON needs a \"Group\" naming one of the modes.", true);
    return;
  }
  const numbers = await showMode(mode.Name, request);
  const taken = numbers.size ? ` Numbers were taken as text: ${[...numbers].join(", ")}.` : "";
  jsonMessage(`Loaded the ${mode.Name} request.${taken}`, false);
}

// ---- A file of cases ----
//
// A CSV extract goes to POST /v1/group/csv, which groups it with the tool's
// own CSV code and streams the tool's output back; a JSON Lines file goes to
// the batch endpoint POST /v1/group in pieces. Either way the download holds
// the server's bytes as they came, in the layout of `tarrow group`.

const kBatchLines = 200;           // JSON Lines sent per request
const kBatchBytes = 1024 * 1024;   // and at most this many bytes
const batch = { file: null, kind: null, url: null, charts: [] };

// Counts the records of CSV text fed piece by piece: a line end outside
// quotes ends one, and a record of nothing but separators is not counted.
class CsvCounter {
  constructor(delimiter) { this.delimiter = delimiter; this.quoted = false; this.filled = false; this.records = 0; }
  feed(text) {
    for (const c of text) {
      if (c === '"') { this.quoted = !this.quoted; this.filled = true; }
      else if (c === "\n" && !this.quoted) { if (this.filled) this.records += 1; this.filled = false; }
      else if (c !== "\r" && c !== this.delimiter && c !== " ") this.filled = true;
    }
    return this.records;
  }
  end() { if (this.filled) this.records += 1; this.filled = false; return this.records; }
}

// RFC 4180 rows of a whole text, for the summary of a CSV answer.
function csvRows(text, delimiter) {
  const rows = [];
  let row = [], cell = "", quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; i++; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === delimiter) { row.push(cell); cell = ""; }
    else if (c === "\n") { row.push(cell.replace(/\r$/, "")); rows.push(row); row = []; cell = ""; }
    else cell += c;
  }
  if (cell !== "" || row.length) { row.push(cell); rows.push(row); }
  return rows;
}

function batchStatus(text, isError) {
  const count = document.getElementById("batch-count");
  count.textContent = text;
  count.className = isError ? "error-text" : "";
  document.getElementById("batch-progress").hidden = false;
}

function setProgress(done, total) {
  const bar = document.getElementById("batch-bar");
  bar.max = Math.max(total, 1);
  bar.value = Math.min(done, bar.max);
  batchStatus(`${done} of ${total} records grouped`);
}

// The delimiter the header row uses most: a comma, a semicolon or a tab.
function delimiterOf(text) {
  const header = text.split("\n", 1)[0];
  const count = (d) => header.split(d).length;
  return [",", ";", "\t"].reduce((best, d) => (count(d) > count(best) ? d : best), ",");
}

const chosenDelimiter = () => {
  const value = document.getElementById("batch-delimiter").value;
  return value === "tab" ? "\t" : value;
};

async function chooseFile(file) {
  if (!file) return;
  batch.file = file;
  batch.kind = /\.csv$/i.test(file.name) || file.type === "text/csv" ? "csv" : "jsonl";
  document.getElementById("batch-file-name").textContent = `${file.name} (${batch.kind === "csv" ? "CSV" : "JSON Lines"}, ${file.size} bytes)`;
  document.getElementById("batch-result").replaceChildren();
  document.getElementById("batch-progress").hidden = true;
  const modeSelect = document.getElementById("batch-mode");
  const keySelect = document.getElementById("batch-key");
  keySelect.replaceChildren(el("option", { value: "", text: "none: each row is one request" }));
  modeSelect.disabled = keySelect.disabled = batch.kind !== "csv";
  document.getElementById("batch-delimiter").disabled = batch.kind !== "csv";
  if (batch.kind === "csv") {
    const head = await file.slice(0, 64 * 1024).text();
    const header = (csvRows(head.replace(/^\uFEFF/, ""), delimiterOf(head))[0] || []).map((c) => c.trim());
    document.getElementById("batch-delimiter").value = delimiterOf(head) === "\t" ? "tab" : delimiterOf(head);
    for (const column of header) if (column) keySelect.append(el("option", { value: column, text: column }));
    if (header.includes("SpellId")) keySelect.value = "SpellId";
    if (state.mode) modeSelect.value = state.mode.Name;
  }
  document.getElementById("batch-options").hidden = false;
}

async function groupFile() {
  if (!batch.file) return;
  const button = document.getElementById("batch-start");
  button.disabled = true;
  document.getElementById("batch-result").replaceChildren();
  try {
    const result = batch.kind === "csv" ? await groupCsv(batch.file) : await groupJsonLines(batch.file);
    if (result) showBatch(result);
  } catch (e) {
    batchStatus(`The file could not be grouped: ${e.message}`, true);
  } finally {
    button.disabled = false;
  }
}

async function refusal(response) {
  try {
    const body = await response.json();
    if (body && body.Error) return body.Error;
  } catch (e) { /* not JSON */ }
  return `the server answered ${response.status}`;
}

async function groupCsv(file) {
  const mode = document.getElementById("batch-mode").value;
  const key = document.getElementById("batch-key").value;
  const delimiter = chosenDelimiter();
  const total = new CsvCounter(delimiter);
  total.feed(await file.text());
  const rows = Math.max(total.end() - 1, 0);
  setProgress(0, rows);
  const query = `mode=${encodeURIComponent(mode)}${key ? `&spell-key=${encodeURIComponent(key)}` : ""}` +
    `&delimiter=${encodeURIComponent(document.getElementById("batch-delimiter").value)}`;
  const response = await fetch(`/v1/group/csv?${query}`, { method: "POST", headers: { "Content-Type": "text/csv" }, body: file });
  if (!response.ok) { batchStatus(`The file was not grouped: ${await refusal(response)}`, true); return null; }
  const chunks = [];
  const decoder = new TextDecoder();
  const counter = new CsvCounter(delimiter);
  let text = "";
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    const piece = decoder.decode(value, { stream: true });
    text += piece;
    setProgress(Math.max(counter.feed(piece) - 1, 0), rows);
  }
  text += decoder.decode();
  setProgress(Math.max(counter.end() - 1, 0), Math.max(counter.records - 1, 0));
  return { name: file.name.replace(/\.csv$/i, "") + "-grouped.csv", type: "text/csv", chunks,
    records: csvRecords(text, delimiter) };
}

// The records of a CSV answer: one per row, with its HRG and its errors
// (the spell's first, as the tool writes them).
function csvRecords(text, delimiter) {
  const rows = csvRows(text, delimiter);
  const header = rows.shift() || [];
  const hrg = header.indexOf("HRG");
  const errors = header.indexOf("Errors");
  return rows.filter((r) => r.length > 1 || r[0] !== "").map((r) => ({
    HRG: hrg >= 0 ? r[hrg] : "",
    Errors: errors >= 0 && r[errors] ? r[errors].split(" | ").map((e) => ({ Field: e.split(/[[:]/)[0].trim() })) : [],
  }));
}

async function groupJsonLines(file) {
  let bytes = new Uint8Array(await file.arrayBuffer());
  // A byte-order mark at the start is skipped, as the tool skips it.
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) bytes = bytes.subarray(3);
  // Pieces of whole lines, so that each request is a batch of its own.
  const pieces = [];
  let from = 0, start = 0, lines = 0, total = 0;
  for (let i = 0; i <= bytes.length; i++) {
    if (i < bytes.length && bytes[i] !== 0x0a) continue;
    if (bytes.subarray(start, i).some((b) => b !== 0x20 && b !== 0x09 && b !== 0x0d)) { lines++; total++; }
    start = i + 1;
    const end = Math.min(i + 1, bytes.length);
    if (lines >= kBatchLines || end - from >= kBatchBytes) {
      pieces.push({ from, to: end });
      from = end;
      lines = 0;
    }
  }
  if (from < bytes.length) pieces.push({ from, to: bytes.length });
  const chunks = [];
  const records = [];
  const decoder = new TextDecoder();
  let done = 0;
  setProgress(0, total);
  for (const piece of pieces) {
    const response = await fetch("/v1/group", { method: "POST", headers: { "Content-Type": "application/x-ndjson" },
      body: bytes.subarray(piece.from, piece.to) });
    if (!response.ok) { batchStatus(`The file was not grouped: ${await refusal(response)}`, true); return null; }
    const answer = new Uint8Array(await response.arrayBuffer());
    chunks.push(answer);
    for (const line of decoder.decode(answer).split("\n")) {
      if (!line) continue;
      done++;
      let parsed = {};
      try { parsed = JSON.parse(line); } catch (e) { /* counted as unusable below */ }
      records.push(...answerRecords(parsed));
    }
    setProgress(done, total);
  }
  return { name: file.name.replace(/\.(jsonl|ndjson|json|txt)$/i, "") + "-grouped.jsonl", type: "application/x-ndjson", chunks, records };
}

// The records of one answer, episode by episode, each with its spell's errors.
function answerRecords(answer) {
  const episodes = Array.isArray(answer.Episodes) ? answer.Episodes : [];
  if (!episodes.length) return [{ HRG: "", Errors: [{ Field: Object.keys(answer).length ? "Spell" : "(unusable request)" }] }];
  const spellErrors = Array.isArray(answer.Errors) ? answer.Errors : [];
  return episodes.map((e) => ({ HRG: e.HRG, Errors: spellErrors.concat(Array.isArray(e.Errors) ? e.Errors : []) }));
}

function countTable(caption, heading, rows) {
  const table = el("table", { className: "summary" });
  table.append(el("caption", { text: caption }));
  table.append(el("tr", {}, el("th", { scope: "col", text: heading }), el("th", { scope: "col", text: "Records" })));
  for (const [name, count] of rows) table.append(el("tr", {}, el("td", { text: name }), el("td", { text: String(count) })));
  return table;
}

// Bar colours of the summary charts: the badges' colours, and the accent for
// the lists; each has at least 3:1 contrast against the white page.
const kChartColours = { grouped: "#1c7c45", "no HRG": "#8a4b00", failed: "#b3261e", list: "#1f5fa8" };
if (typeof Chart !== "undefined") Chart.defaults.color = "#1d2430";  // axis text in the page's ink

// A horizontal bar chart of NAME beside its table, drawn by the charting
// library without animation; none when the server has not the library.
function summaryChart(name, caption, rows, colours) {
  if (typeof Chart === "undefined" || !rows.length) return null;
  const canvas = el("canvas", { role: "img", "data-chart": name, width: 320, height: 24 * rows.length + 50,
    "aria-label": `${caption}, as a chart: ` + rows.map(([label, count]) => `${label} ${count}`).join(", ") });
  batch.charts.push(new Chart(canvas, {
    type: "bar",
    data: { labels: rows.map((row) => row[0]),
            datasets: [{ label: "Records", data: rows.map((row) => row[1]), backgroundColor: colours }] },
    options: { animation: false, responsive: false, indexAxis: "y", plugins: { legend: { display: false } },
               scales: { x: { beginAtZero: true, ticks: { precision: 0 } } } },
  }));
  return canvas;
}

// The rows of a count table, most first, and the table with its chart beside it.
function sortedCounts(counts, limit) {
  return [...counts.entries()].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, limit);
}

function countFigure(name, caption, heading, counts, limit) {
  const rows = sortedCounts(counts, limit);
  return el("div", { className: "figure" }, countTable(caption, heading, rows),
    summaryChart(name, caption, rows, kChartColours.list));
}

function showBatch(result) {
  if (batch.url) URL.revokeObjectURL(batch.url);
  batch.url = URL.createObjectURL(new Blob(result.chunks, { type: result.type }));
  const outcomes = { grouped: 0, "no HRG": 0, failed: 0 };
  const hrgs = new Map(), fields = new Map();
  for (const record of result.records) {
    const word = outcome(record);
    outcomes[word] += 1;
    if (word !== "failed" && record.HRG) hrgs.set(record.HRG, (hrgs.get(record.HRG) || 0) + 1);
    for (const error of record.Errors) fields.set(error.Field || "?", (fields.get(error.Field || "?") || 0) + 1);
  }
  const box = document.getElementById("batch-result");
  const totals = el("table", { className: "summary", id: "batch-totals" });
  totals.append(el("caption", { text: "The run" }));
  totals.append(el("tr", {}, ...["Records", "Grouped", "No HRG", "Failed"].map((t) => el("th", { scope: "col", text: t }))));
  totals.append(el("tr", {}, ...[result.records.length, outcomes.grouped, outcomes["no HRG"], outcomes.failed]
    .map((n) => el("td", { text: String(n) }))));
  const download = el("a", { id: "batch-download", href: batch.url, download: result.name, className: "download",
    text: `Download the answers (${result.name})` });
  for (const chart of batch.charts) chart.destroy();
  batch.charts = [];
  const words = ["grouped", "no HRG", "failed"];
  const run = el("div", { className: "figure" }, totals, summaryChart("outcomes", "The run's records",
    words.map((word) => [word, outcomes[word]]), words.map((word) => kChartColours[word])));
  box.replaceChildren(download, el("div", { className: "summaries" }, run,
    countFigure("hrgs", "Top HRGs", "HRG", hrgs, 10), countFigure("fields", "Errors by field", "Field", fields, 20)));
}

function startBatch() {
  const select = document.getElementById("batch-mode");
  for (const mode of state.modes) select.append(el("option", { value: mode.Name, text: `${mode.Name}: ${mode.Description}` }));
  const zone = document.getElementById("batch");
  zone.addEventListener("dragover", (event) => { event.preventDefault(); zone.classList.add("dragging"); });
  zone.addEventListener("dragleave", () => zone.classList.remove("dragging"));
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    zone.classList.remove("dragging");
    if (event.dataTransfer && event.dataTransfer.files.length) chooseFile(event.dataTransfer.files[0]);
  });
  document.getElementById("batch-file").addEventListener("change", (event) => chooseFile(event.target.files[0]));
  document.getElementById("batch-start").addEventListener("click", groupFile);
}

// ---- Start ----

async function start() {
  let response;
  try {
    response = await fetch("/v1/schema");
  } catch (e) {
    setStatus(`The server could not be reached (${e.message}).`, true);
    return;
  }
  if (response.status === 503) {
    setStatus("The server is preparing its reference data…");
    setTimeout(start, 1000);
    return;
  }
  if (!response.ok) {
    setStatus(`The schema could not be read (status ${response.status}).`, true);
    return;
  }
  const schema = await response.json();
  state.modes = (schema.SpellEpisode && schema.SpellEpisode.Modes) || [];
  const select = document.getElementById("mode");
  for (const mode of state.modes) select.append(el("option", { value: mode.Name, text: `${mode.Name}: ${mode.Description}` }));
  // A new mode starts clean: nothing of the old one's JSON or answer stays.
  select.addEventListener("change", () => {
    document.getElementById("json").value = "";
    jsonMessage("", false);
    showMode(select.value, null);
  });
  document.getElementById("add-episode").addEventListener("click", () => {
    const card = addEpisode();
    const first = card.querySelector("input, select");
    if (first) first.focus();
  });
  document.getElementById("submit").addEventListener("click", submit);
  document.getElementById("clear").addEventListener("click", () => showMode(state.mode.Name, null));
  startBatch();
  document.getElementById("copy-json").addEventListener("click", copyJson);
  document.getElementById("paste-json").addEventListener("click", pasteJson);
  document.getElementById("case").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target.tagName === "INPUT") { event.preventDefault(); submit(); }
  });
  await showMode(state.modes.length ? state.modes[0].Name : null, null);
  setStatus("");
  document.getElementById("app").hidden = false;
}

start();

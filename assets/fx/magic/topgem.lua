-- Mana rising from a gem over the board's exit: soft motes drift up from
-- the gem (dLocus) and fade with it (dAlpha), so a hidden gem shows none.
-- gActive 1 (a gem being filled) makes them thicker.
gActive = 0
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(80)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + fRange(Vec2(-7, -4), Vec2(7, 6)))
pVelocity:Init(fRange(Vec2(-6, -32), Vec2(6, -14)))
pColor:Init(Color(1, 0.95, 0.8, 1))
pScale:Init(fRange(0.2, 0.4))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 300, 0.7, 900, 0) * dAlpha))
Anim(fExpire(fLess(1200, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(gActive == 1 and 30 or 6, seconds * 1000))
end
